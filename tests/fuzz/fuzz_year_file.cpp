// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a year file, fed to everything that reads one: decoding,
// the marker reader, loading a day with its date fix, the one-day save and
// the whole-file save, first as text and then through files on disk. Beyond
// not crashing, each step keeps the diary's promises: no word outside the
// saved day is lost, a saved day reads back as saved, saving twice changes
// nothing more, and a file that cannot be read is never written over.
//
// Built with libFuzzer by scripts/fuzz.sh; the ordinary test run replays the
// seed corpus through replay_main.cpp.

#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "markers.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool kept, const char *promise)
{
    if (!kept) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// The words of a text: everything but the diary's white space, in order.
QString wordsOf(QStringView text)
{
    QString words;
    words.reserve(text.size());
    for (QChar c : text) {
        if (!isDiaryWhiteSpace(c))
            words += c;
    }
    return words;
}

const QString savedContent = QStringLiteral("Fuzzed words\n  second line \n\n");
const QString savedDayText = QStringLiteral("Fuzzed words\r\n  second line\r\n\r\n");

void checkMarkerReader(const QString &file)
{
    for (QStringView line : splitLines(file)) {
        if (!isMarkerLine(line))
            continue;
        const QDate date = readMarkerDate(line);
        if (date.isValid())
            require(readMarkerDate(dateMarker(date)) == date, "a marker reads back as its date");
    }
}

void checkLoadingDay(const QString &file, QDate date)
{
    const QString marker = dateMarker(date);
    if (findDayText(file, marker).found)
        return;
    const QString fixed = insertMarkerInOrder(file, date);
    require(findDayText(fixed, marker).found, "the date fix inserts the day");
    // No line began with the marker, so the first that does now is the
    // inserted one. Flags counted for the day move onto it.
    const qsizetype afterLineEnd = fixed.indexOf(QLatin1Char('\n') + marker);
    require(fixed.startsWith(marker) || afterLineEnd >= 0, "the inserted marker begins a line");
    QString rest = fixed;
    rest.remove(fixed.startsWith(marker) ? 0 : afterLineEnd + 1, marker.size());
    rest.remove(notDoneMarker);
    require(wordsOf(rest) == wordsOf(QString(file).remove(notDoneMarker)),
            "the date fix loses no word");
}

// Splits a file the way a reader sees it: the lines before the day's marker
// line, that line, the day's text, and the rest from the next marker line on.
struct DaySplit
{
    QString before, markerLine, dayText, after;
};

DaySplit splitAtDay(const QString &file, const QString &marker)
{
    DaySplit split;
    enum { Before, Day, After } part = Before;
    for (QStringView line : splitLines(file)) {
        if (part == Before && line.startsWith(marker)) {
            split.markerLine = line.toString();
            part = Day;
            continue;
        }
        if (part == Day && line.contains(dateMarkerOpening))
            part = After;
        (part == Before ? split.before : part == Day ? split.dayText : split.after) += line;
    }
    return split;
}

void checkSavingDay(const QString &file, QDate date)
{
    const QString marker = dateMarker(date);
    const QString flag = date.day() % 2 ? notDoneMarker : QString();
    const QString saved = replaceDayText(file, date, flag, savedContent);

    const DayText readBack = findDayText(saved, marker);
    require(readBack.found && readBack.text == savedDayText, "a saved day reads back as saved");
    require(replaceDayText(saved, date, flag, savedContent) == saved,
            "saving the same day twice changes nothing more");

    // Only the day's own marker line and text are replaced; a missing marker
    // is inserted by the date fix first, which has its own check.
    const QString base = findDayText(file, marker).found ? file : insertMarkerInOrder(file, date);
    const DaySplit old = splitAtDay(base, marker);
    require(wordsOf(saved)
                    == wordsOf(old.before) + wordsOf(QString(marker + flag))
                            + wordsOf(savedContent) + wordsOf(old.after),
            "a day's save loses no word outside the day");
}

void checkSavingWholeFile(const QString &file)
{
    const QString stored = wholeFileText(file);
    require(wordsOf(stored) == wordsOf(file), "the raw view's save loses no word");
    require(wholeFileText(stored) == stored, "saving the raw view twice changes nothing more");
}

// Every reader of a year file's text gets each decoded input.
void checkTextReaders(const QString &file, QDate date)
{
    checkMarkerReader(file);
    checkLoadingDay(file, date);
    checkSavingDay(file, date);
    checkSavingWholeFile(file);
}

// The first readable date in the file, so the fuzzer reaches the days it
// writes; otherwise a fixed day.
QDate dayToOpen(const QString &file)
{
    for (QStringView line : splitLines(file)) {
        if (!isMarkerLine(line))
            continue;
        const QDate date = readMarkerDate(line);
        if (date.isValid())
            return date.addDays(1).isValid() ? date.addDays(1) : date;
    }
    return QDate(2024, 1, 15);
}

// Files on tmpfs where there is one: every save flushes to disk.
QString workFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                     ? QStringLiteral("/dev/shm/quillory-fuzz-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/quillory-fuzz-XXXXXX"));
    require(dir.isValid(), "a work folder can be made");
    return dir.path();
}

void checkFiles(const QByteArray &bytes, bool decodable, QDate date)
{
    const QString folder = workFolder();
    const QString path = getFilename(folder, date.year(), QStringLiteral("standard"), QDateTime());
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && file.write(bytes) == bytes.size(),
            "the input can be written");
    file.close();

    // The save and the load after it go through the cache, as the window's do.
    YearTextCache texts;
    QString text;
    QString error;
    const bool loaded = loadDay(&texts, folder, date, &text, &error);
    require(loaded == decodable, "a day loads exactly when its file can be read");
    require(loaded || !error.isEmpty(), "a failed load says why");
    const bool saved = saveDay(&texts, folder, date, QString(), savedContent, &error);
    require(saved == decodable, "a day saves exactly when its file can be read");
    if (!saved) {
        QFile left(path);
        require(left.open(QIODevice::ReadOnly) && left.readAll() == bytes,
                "a file that cannot be read is left as it was");
    } else {
        require(loadDay(&texts, folder, date, &text, &error) && text == savedDayText,
                "a saved day loads as saved");
    }
    require(!QFile::exists(folder + QStringLiteral("/tmp1.db"))
                    && !QFile::exists(folder + QStringLiteral("/dateFixTmp.db")),
            "no scratch file is left");
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    QString file;
    QString reason;
    const bool decodable = decodeDiaryFile(bytes, &file, &reason);
    require(decodable || !reason.isEmpty(), "a refused file says why");
    QDate date(2024, 1, 15);
    if (decodable) {
        QString again;
        require(decodeDiaryFile(encodeDiaryFile(file), &again, &reason) && again == file,
                "what is read is written back unchanged");
        date = dayToOpen(file);
        checkTextReaders(file, date);
    }
    checkFiles(bytes, decodable, date);
    return 0;
}
