// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a source of one import format (QUILLORY_IMPORT_FORMAT,
// a name the command line takes), fed to everything an import does: the
// guess of the format, the reading, the plan and its preview, and the write
// into a diary that holds words of its own. Beyond not crashing, the import
// keeps its promises: every problem names a file and says why, the diary's
// own words stay, each year file it writes reads again, and importing the
// same source again changes nothing more.
//
// Built with libFuzzer by scripts/fuzz.sh; the ordinary test run replays the
// seed corpus of each format through replay_main.cpp.

#include "diary_folder.h"
#include "diary_import.h"
#include "diary_store.h"
#include "import_sources.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#ifndef QUILLORY_IMPORT_FORMAT
#error "QUILLORY_IMPORT_FORMAT names the format this target reads"
#endif

namespace {

void require(bool kept, const char *promise)
{
    if (!kept) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

const QString ownWords = QStringLiteral("Own words of the diary");

// A year file of the diary's own, into which the import merges.
QByteArray ownYearFile()
{
    return QStringLiteral("|||| Monday 2024-01-15\r\n%1\r\n\r\n|||| Tuesday 2024-01-16\r\n\r\n")
            .arg(ownWords)
            .toUtf8();
}

bool write(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

// Where the bytes go in a source of the format: the file its reader looks
// for, or, for the formats exported as a .zip, the archive itself when the
// bytes begin as one does.
QString placeSource(const QString &root, ImportFormat format, const QByteArray &bytes)
{
    const bool zip = bytes.startsWith("PK");
    QString folder = root + QStringLiteral("/source");
    QString file;
    QString path = folder;
    switch (format) {
    case ImportFormat::DailyNotes:
        file = folder + QStringLiteral("/2024-01-15.md");
        break;
    case ImportFormat::JrnlText:
        file = path = folder + QStringLiteral("/journal.txt");
        break;
    case ImportFormat::JrnlJson:
        file = path = folder + QStringLiteral("/journal.json");
        break;
    case ImportFormat::DayOne:
        file = zip ? (path = root + QStringLiteral("/export.zip")) : folder + QStringLiteral("/Journal.json");
        break;
    case ImportFormat::Quillory:
        file = folder + QStringLiteral("/db2024.txt");
        break;
    case ImportFormat::RedNotebook:
        file = zip ? (path = root + QStringLiteral("/backup.zip")) : folder + QStringLiteral("/data/2024-01.txt");
        break;
    case ImportFormat::Journey:
        file = zip ? (path = root + QStringLiteral("/export.zip")) : folder + QStringLiteral("/entry.json");
        break;
    }
    require(QDir().mkpath(folder) && write(file, bytes), "the source can be written");
    return path;
}

void checkProblems(const QList<ImportProblem> &problems)
{
    for (const ImportProblem &problem : problems) {
        require(!problem.text.isEmpty(), "a problem says why");
        require(!problem.file.isEmpty() && problem.text.contains(problem.file),
                "a problem names its file");
    }
}

QString yearFileText(const QString &path)
{
    QString text;
    QString error;
    require(readDiaryFile(nullptr, path, &text, &error), "a year file the import wrote reads again");
    return text;
}

// Files on tmpfs where there is one: every write flushes to disk.
QString workFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                     ? QStringLiteral("/dev/shm/quillory-fuzz-import-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/quillory-fuzz-import-XXXXXX"));
    require(dir.isValid(), "a work folder can be made");
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<ImportFormat> format =
            importFormatNamed(QStringLiteral(QUILLORY_IMPORT_FORMAT));
    require(format.has_value(), "the target's format is known");
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    const QString root = workFolder() + QStringLiteral("/run");
    QDir(root).removeRecursively();
    const QString path = placeSource(root, *format, bytes);
    const QString diary = root + QStringLiteral("/diary");
    require(write(diary + QStringLiteral("/db2024.txt"), ownYearFile()), "the diary can be made");
    // Small limits, so the fuzzer also reaches the files refused for size.
    ImportLimits limits;
    limits.largestFile = 1 << 20;
    limits.largestArchiveContent = 2 << 20;

    QString reason;
    const std::optional<ImportFormat> guessed = guessImportFormat(path, &reason, limits);
    require(guessed.has_value() || !reason.isEmpty(), "a source of no known kind says why");

    const DiaryFolder folder(diary, nullptr);
    const QString before = yearFileText(folder.yearFilePath(2024));
    const ImportSource source = openImportSource(path, *format, limits);
    checkProblems(source.problems);
    const ImportPlan plan = planImport(folder, source);
    checkProblems(plan.problems);
    require(!importPreview(plan).isEmpty(), "the preview says something");
    require(yearFileText(folder.yearFilePath(2024)) == before
                    && QDir(diary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                            == QStringList{QStringLiteral("db2024.txt")},
            "the preview writes nothing");

    QString error;
    ImportPlan done;
    const QDateTime now(QDate(2024, 1, 20), QTime(9, 30));
    const bool written = writeImport(folder, source, now, &error, &done);
    require(written || !error.isEmpty(), "a failed import says why");
    if (!written)
        return 0;
    for (const PlannedYear &year : done.years) {
        if (year.changes())
            yearFileText(year.path);
    }
    require(yearFileText(folder.yearFilePath(2024)).contains(ownWords),
            "the diary's own words stay");

    // The same source again finds everything there.
    const ImportSource again = openImportSource(path, *format, limits);
    const ImportPlan second = planImport(folder, again);
    require(!second.changesAnything(), "importing twice adds nothing");
    return 0;
}
