#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// The white space the diary trims: every character Unicode counts as white
// space, including U+001C..U+001F, which QChar::isSpace() leaves out.
bool isDiaryWhiteSpace(QChar c);
QStringView trimmedDiary(QStringView text);
QStringView withoutTrailingWhiteSpace(QStringView text);
QStringView withoutTrailingLineEnds(QStringView line);

// Splits after every LF, CR and CR LF; each line keeps its line end. No other
// character ends a line, so saving never adds lines.
std::vector<QStringView> splitLines(QStringView text);

// Year and jumble files are UTF-16 with a byte-order mark. A file without the
// mark that is valid UTF-8 (edited elsewhere) is read as UTF-8; anything else
// is refused, so it is never written over.
bool decodeDiaryFile(const QByteArray &bytes, QString *text, QString *reason);
QByteArray encodeDiaryFile(QStringView text);
