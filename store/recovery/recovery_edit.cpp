// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_edit.h"

#include <QStringEncoder>

#include <algorithm>
#include <initializer_list>

namespace recovery {
namespace {

// Records how one text differs from another as a kept start, a replaced middle and a kept end, and
// later makes the same change on a text that may have changed since. editBetween measures the
// three pieces and hashes each with the salt; restoreOnto hashes slices of the same lengths in the
// text it is given and tries the strictest fit first. Both rely on hashOf, which takes the salt
// and then the piece as little-endian UTF-16, so hashes agree on machines of either byte order.
QByteArray hashOf(const QByteArray &salt, QStringView piece)
{
    QCryptographicHash hash(editHash);
    hash.addData(salt);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(piece.utf16()),
                                    piece.size() * qsizetype(sizeof(char16_t))));
    } else {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        hash.addData(QByteArray(encoder(piece)));
    }
    return hash.result();
}

QString joined(std::initializer_list<QStringView> pieces)
{
    qsizetype size = 0;
    for (QStringView piece : pieces)
        size += piece.size();
    QString text;
    text.reserve(size);
    for (QStringView piece : pieces)
        text.append(piece);
    return text;
}

} // namespace

// The salt counts too, so edits made from the same texts with different salts are unequal.
bool TextEdit::operator==(const TextEdit &other) const
{
    return before == other.before && removed == other.removed && after == other.after
            && salt == other.salt && beforeHash == other.beforeHash
            && removedHash == other.removedHash && afterHash == other.afterHash
            && inserted == other.inserted;
}

QString textBoxForm(QString text)
{
    // The pair must go first, or each "\r\n" would become two line ends: "a\r\nb\rc" gives
    // "a\nb\nc".
    if (text.contains(QLatin1Char('\r')))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TextEdit editBetween(QStringView base, QStringView shown, bool keepWholeShown,
                     const QByteArray &salt)
{
    TextEdit edit;
    edit.salt = salt;
    if (!keepWholeShown) {
        const qsizetype shorter = qMin(base.size(), shown.size());
        // std::mismatch is given no end for shown, so base's range is cut to the shorter length.
        qsizetype before = std::mismatch(base.begin(), base.begin() + shorter, shown.begin()).first
                - base.begin();
        while (before > 0 && base[before - 1] != u'\n')
            --before;
        qsizetype after = 0;
        // Keeps the two kept pieces from overlapping: for "a\na\n" and "a\n", before is 2 and room
        // is 0, so the same "a\n" is not counted twice.
        const qsizetype room = shorter - before;
        while (after < room && base[base.size() - 1 - after] == shown[shown.size() - 1 - after])
            ++after;
        // The kept end begins a line in both texts.
        const auto beginsLine = [](QStringView text, qsizetype at) {
            return at == 0 || text[at - 1] == u'\n';
        };
        // For "a\nb1\nc" and "a\nb2\nc", before is 2 and after starts as 2 ("\nc"), then shrinks
        // to 1, so "b1\n" is replaced by "b2\n".
        while (after > 0
               && !(beginsLine(base, base.size() - after) && beginsLine(shown, shown.size() - after)))
            --after;
        edit.before = before;
        edit.after = after;
    }
    edit.removed = base.size() - edit.before - edit.after;
    edit.beforeHash = hashOf(salt, base.first(edit.before));
    edit.removedHash = hashOf(salt, base.sliced(edit.before, edit.removed));
    edit.afterHash = hashOf(salt, base.last(edit.after));
    edit.inserted = shown.sliced(edit.before, shown.size() - edit.before - edit.after).toString();
    return edit;
}

Restored restoreOnto(const TextEdit &edit, QStringView textNow)
{
    // The range is tested before slicing, since sliced() must not reach outside the text; at can
    // be negative when counted from the end.
    const auto holds = [&](qsizetype at, qsizetype length, const QByteArray &hash) {
        return at >= 0 && at <= textNow.size() - length
                && hashOf(edit.salt, textNow.sliced(at, length)) == hash;
    };
    const qsizetype end = textNow.size();
    const bool startHolds = holds(0, edit.before, edit.beforeHash)
            && holds(edit.before, edit.removed, edit.removedHash);
    Restored restored;
    if (startHolds && edit.before + edit.removed + edit.after == end
        && holds(end - edit.after, edit.after, edit.afterHash)) {
        restored.fit = Restored::Fit::Unchanged;
        restored.shown = joined({textNow.first(edit.before), edit.inserted, textNow.last(edit.after)});
    } else if (edit.before == 0 && edit.after == 0) {
        restored.fit = Restored::Fit::Whole;
        restored.shown = edit.inserted;
    } else if (startHolds) {
        restored.fit = Restored::Fit::Placed;
        restored.shown = joined({textNow.first(edit.before), edit.inserted,
                                 textNow.sliced(edit.before + edit.removed)});
    } else if (holds(end - edit.after, edit.after, edit.afterHash)
               && holds(end - edit.after - edit.removed, edit.removed, edit.removedHash)) {
        // Counting from the end finds the replaced lines even when text above them has grown or
        // shrunk; whatever now stands above is kept.
        restored.fit = Restored::Fit::Placed;
        restored.shown = joined({textNow.first(end - edit.after - edit.removed), edit.inserted,
                                 textNow.last(edit.after)});
    } else {
        restored.fit = Restored::Fit::Added;
        // A line end is put in only between two non-empty pieces: "a" and "b" give "a\nb", while
        // "a\n" and "b" need none.
        const bool newLine = !edit.inserted.isEmpty() && !textNow.isEmpty()
                && !textNow.endsWith(QLatin1Char('\n'));
        restored.shown = joined({textNow, newLine ? QStringView(u"\n") : QStringView(), edit.inserted});
    }
    return restored;
}

} // namespace recovery
