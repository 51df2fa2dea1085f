// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringView>

namespace recovery {

// What a copy keeps of the view's text, so that it holds no more of the
// diary than it must give back: the text shown is the text in the file, in
// the text box's line ends, with the lines after its first `before` units,
// `removed` units of them, replaced by `inserted`; `after` units end both.
// The text in the file itself is not kept, only the length and a hash of
// each of those three pieces, which tell whether the file still holds it.
struct TextEdit
{
    qsizetype before = 0;
    qsizetype removed = 0;
    qsizetype after = 0;
    // Random for each copy, so that a piece cannot be looked up by its hash
    // in a table made beforehand.
    QByteArray salt;
    QByteArray beforeHash;
    QByteArray removedHash;
    QByteArray afterHash;
    QString inserted;

    bool operator==(const TextEdit &other) const;
    bool operator!=(const TextEdit &other) const { return !(*this == other); }
};

// BLAKE2b: as strong as SHA-256 for this and several times faster without
// hardware help, which matters for the year a raw view holds, hashed each
// time a copy is written.
inline constexpr QCryptographicHash::Algorithm editHash = QCryptographicHash::Blake2b_256;

// The edit that turns base, the text in the file in the text box's form,
// into shown, with the given salt. Unless keepWholeShown, it is widened to
// whole lines, so that the inserted text reads as the lines the user typed
// even where it cannot be put back in its place.
TextEdit editBetween(QStringView base, QStringView shown, bool keepWholeShown,
                     const QByteArray &salt);

// The text as the text box holds it: line ends made "\n".
QString textBoxForm(QString text);

// The text shown again over textNow, the view's text in the file now in the
// text box's form. fit says how the copy met it: the text it was made from
// (Unchanged); another text, and the copy holds the whole text shown
// (Whole); another text that still holds the lines the edit replaced,
// where it makes the edit (Placed); or another text entirely, which then
// stays as it is and is followed by the inserted lines (Added).
struct Restored
{
    enum class Fit { Unchanged, Whole, Placed, Added };
    QString shown;
    Fit fit = Fit::Unchanged;
};
Restored restoreOnto(const TextEdit &edit, QStringView textNow);

} // namespace recovery
