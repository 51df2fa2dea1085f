// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

// The white space the diary trims: every character Unicode counts as white
// space, including U+001C..U+001F, which QChar::isSpace() leaves out.
bool isDiaryWhiteSpace(QChar c);
QStringView trimmedDiary(QStringView text);
QStringView withoutTrailingWhiteSpace(QStringView text);
QStringView withoutTrailingLineEnds(QStringView line);

// The change test's comparison: texts that differ only in white space at
// their beginning or end count as the same.
bool differsApartFromEnds(QStringView shown, QStringView original);

// Splits after every LF, CR and CR LF; each line keeps its line end. No other
// character ends a line, so saving never adds lines.
std::vector<QStringView> splitLines(QStringView text);

// Where the line that holds pos begins, and where the line after it begins
// (past its LF, CR or CR LF), for lines as splitLines cuts them.
qsizetype lineStartAt(QStringView text, qsizetype pos);
qsizetype nextLineStart(QStringView text, qsizetype pos);

// Where a or b first stands in text at or after from; text.size() when
// neither does.
qsizetype indexOfEither(QStringView text, char16_t a, char16_t b, qsizetype from = 0);

// Year and jumble files are UTF-16 with a byte-order mark. Files edited
// elsewhere are read too: UTF-16 of either byte order without the mark (told
// by its NUL bytes), and UTF-8 with or without its mark, as long as it holds
// no NUL. Anything else, UTF-32 included, is refused with a reason, so it is
// never written over, and text left as it was; so is a UTF-16 text that
// begins with U+0000, which saved would open with UTF-32's mark. memory is a text the caller
// is done with: the file's text is decoded into its memory when it is no
// one else's and has room, so a reader of many small files needs no fresh
// memory for each.
bool decodeDiaryFile(QByteArrayView bytes, QString *text, QString *reason, QString memory = {});
// The same for byteCount bytes read into the memory of raw: a file in UTF-16
// of the machine's byte order, as the program writes it, becomes the text
// without being copied.
bool decodeDiaryFile(QString raw, qsizetype byteCount, QString *text, QString *reason);
QByteArray encodeDiaryFile(QStringView text);
