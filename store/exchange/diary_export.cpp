// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_export.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "export_formats.h"
#include "file_io.h"
#include "recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// One row per format: the name it is chosen by and the suffix its files get, which can differ, as
// "markdown" and "md" do.
struct FormatName
{
    ExportFormat format;
    const char *name;
    const char *suffix;
};

constexpr FormatName formatNames[] = {
    {ExportFormat::Markdown, "markdown", "md"},
    {ExportFormat::Html, "html", "html"},
    {ExportFormat::Pdf, "pdf", "pdf"},
    {ExportFormat::Text, "text", "txt"},
};

const FormatName &entryOf(ExportFormat format)
{
    for (const FormatName &entry : formatNames) {
        if (entry.format == format)
            return entry;
    }
    // A format without a row falls back to the first one, Markdown, so the reference returned is
    // always to a real entry.
    return formatNames[0];
}

// Cuts a year file's text into the days of the range. A marker line that
// opens no day stays with the day before it, so no line of the file is lost
// between two exported days.
void collectDays(ExportYear *year, QDate from, QDate to)
{
    const QStringView file(year->file);
    // Text before a year's first day belongs to the export only when the range covers the year
    // from its first day. For 2023-06-01 to 2024-12-31 the preface of 2023 is left out and that of
    // 2024 kept.
    const bool wholeStart = from <= QDate(year->year, 1, 1);
    DayIterator days(file);
    ExportDay *open = nullptr; // the kept day that a non-opening marker extends
    bool beforeFirstDay = true;
    qsizetype prefaceEnd = -1;
    for (DaySpan span; days.next(&span);) {
        const bool opensDay = span.date.isValid() && span.atLineStart;
        if (!opensDay) {
            // Stretches the open day's view to the end of this marker's text. If the day's text
            // runs from offset 100 to 150 and the stray marker's text ends at 180, the view
            // becomes 100 to 180, marker line included. Before the first day, such a marker moves
            // the end of the preface instead.
            if (open)
                open->text = file.mid(open->text.data() - file.data(),
                                      span.textEnd - (open->text.data() - file.data()));
            else if (beforeFirstDay)
                prefaceEnd = span.textEnd;
            continue;
        }
        if (beforeFirstDay && prefaceEnd < 0)
            prefaceEnd = span.lineStart;
        beforeFirstDay = false;
        if (span.date < from || span.date > to) {
            // Without this reset, a stray marker after a skipped day would be added to the last
            // kept day, along with the skipped day's text.
            open = nullptr;
            continue;
        }
        ExportDay day;
        day.date = span.date;
        day.undone = span.flagged;
        day.markerLine = span.markerLine(file);
        day.text = span.text(file);
        year->days.push_back(day);
        // Taken anew after every push_back, because growing the vector may move the days and leave
        // an older pointer dangling.
        open = &year->days.back();
    }
    if (prefaceEnd < 0)
        prefaceEnd = file.size(); // no day at all: all of it comes before the first
    if (wholeStart)
        year->preface = file.left(prefaceEnd);
}

// A missing file is not a failure: the result is true, exists is false and text stays untouched.
bool readExisting(const DiaryFolder &folder, const QString &path, bool *exists, QString *text,
                  QString *error)
{
    *exists = fileio::exists(path);
    if (!*exists)
        return true;
    return folder.readText(path, text, error);
}

// The scratch file lies in the target's own folder. Process id, counter and random number keep
// exports from sharing a name: for "a.pdf" the third call in process 4711 gives ".a.pdf.4711-2-",
// eight hex digits and ".part".
QString scratchNameFor(const QString &path)
{
    static std::atomic<int> counter{0};
    const QFileInfo info(path);
    const QString name = QStringLiteral(".%1.%2-%3-%4.part")
                                 .arg(info.fileName())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(counter.fetch_add(1))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16,
                                      QLatin1Char('0'));
    return info.path() + QLatin1Char('/') + name;
}

// The permissions a new file gets from the user's umask. The file layer makes
// every new file private, as a diary should be; an export is meant to be
// shared. Read from /proc, so no thread ever sees the umask changed.
QFileDevice::Permissions permissionsFromUmask()
{
    // Stays in force when /proc cannot be read or has no usable Umask line.
    uint mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint read = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = read;
            }
        }
    }
    // Starts from read and write for everyone, never execute: a umask of 022 leaves 0644, which is
    // read and write for the owner and read for group and others.
    const uint mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<uint, QFileDevice::Permissions> bits[] = {
        {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup},
        {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther},
    };
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

// Mind the sense of the result: true means refused, with error set, while false lets the caller go
// on.
bool refuseFolder(const QString &path, QString *error)
{
    if (!fileio::isDirectory(path))
        return false;
    *error = QCoreApplication::translate("Export", "Could not write \"%1\": it is a folder.")
                     .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return true;
}

void openToOthersIfNew(const QString &path, bool isNew)
{
    // Should this fail, the export is complete and merely private.
    if (isNew && !QFile::setPermissions(path, permissionsFromUmask()))
        qWarning("Could not open \"%s\" to others as the umask allows", qPrintable(path));
}

} // namespace

// Matches the format's name in any case, so "PDF" is found; a suffix that is not also a name, such
// as "md", gives nullopt.
std::optional<ExportFormat> exportFormatNamed(QStringView name)
{
    for (const FormatName &entry : formatNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.format;
    }
    return std::nullopt;
}

QString exportFormatName(ExportFormat format)
{
    return QString::fromLatin1(entryOf(format).name);
}

QString exportSuffix(ExportFormat format)
{
    return QString::fromLatin1(entryOf(format).suffix);
}

int DiaryExtract::dayCount() const
{
    int count = 0;
    for (const ExportYear &year : years)
        count += int(year.days.size());
    return count;
}

// Looks at the text alone. The undone flag is the caller's to weigh, as readForExport does before
// it drops a day.
bool isEmptyDay(const ExportDay &day)
{
    return trimmedDiary(day.text).isEmpty();
}

ExportOutcome readForExport(const ExportRequest &request, DiaryExtract *extract, QString *error,
                            const ExportProgress &progress)
{
    *extract = DiaryExtract();
    extract->from = request.from;
    extract->to = request.to;
    // Checked before the years are taken from the dates, since the loop and the step count below
    // rely on a valid, ordered range.
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to) {
        *error = QCoreApplication::translate("Export", "The export range %1 to %2 is not a range of dates.")
                         .arg(request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate));
        return ExportOutcome::Failed;
    }
    const int firstYear = request.from.year();
    const int lastYear = request.to.year();
    // One step per year, whether or not its file exists, and one for the jumble: 2022 to 2024 with
    // the jumble makes 4. Progress is first called with 0, so a cancel can come before any file is
    // read.
    const int total = lastYear - firstYear + 1 + (request.includeJumble ? 1 : 0);
    int done = 0;
    if (progress && !progress(done, total))
        return ExportOutcome::Cancelled;
    for (int year = firstYear; year <= lastYear; ++year) {
        ExportYear entry;
        entry.year = year;
        bool exists = false;
        if (!readExisting(request.folder, request.folder.yearFilePath(year), &exists, &entry.file,
                          error))
            return ExportOutcome::Failed;
        if (exists) {
            collectDays(&entry, request.from, request.to);
            // An undone day stays even without words, because its flag is itself something to
            // export.
            if (!request.includeEmptyDays) {
                auto &days = entry.days;
                days.erase(std::remove_if(days.begin(), days.end(),
                                          [](const ExportDay &day) {
                                              return !day.undone && isEmptyDay(day);
                                          }),
                           days.end());
            }
            // A year that has neither a day left nor words in its preface is dropped. The days
            // hold views into entry.file; moving the entry hands over the same text buffer, so
            // they stay valid.
            if (!entry.days.empty() || !trimmedDiary(entry.preface).isEmpty())
                extract->years.push_back(std::move(entry));
        }
        if (progress && !progress(++done, total))
            return ExportOutcome::Cancelled;
    }
    if (request.includeJumble) {
        if (!readExisting(request.folder, request.folder.jumblePath(), &extract->hasJumble,
                          &extract->jumble, error))
            return ExportOutcome::Failed;
        if (progress && !progress(++done, total))
            return ExportOutcome::Cancelled;
    }
    return ExportOutcome::Done;
}

QString proposedExportName(QDate from, QDate to, ExportFormat format)
{
    QString range;
    // The cases below go from narrow to wide. 2022-01-01 to 2023-12-31 gives "2022-2023";
    // 2024-02-01 to 2024-02-29 gives "2024-02", as one month on and one day back from the first is
    // the 29th; other ranges spell out both dates.
    const bool wholeYears = from.dayOfYear() == 1 && to.month() == 12 && to.day() == 31;
    if (from == to)
        range = from.toString(Qt::ISODate);
    else if (wholeYears && from.year() == to.year())
        range = QString::number(from.year());
    else if (wholeYears)
        range = QStringLiteral("%1-%2").arg(from.year()).arg(to.year());
    else if (from.day() == 1 && to == from.addMonths(1).addDays(-1))
        range = from.toString(QStringLiteral("yyyy-MM"));
    else
        range = QStringLiteral("%1 to %2").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    return QStringLiteral("Quillory %1.%2").arg(range, exportSuffix(format));
}

bool writeExportFile(const QString &path, QByteArrayView data, QString *error)
{
    if (refuseFolder(path, error))
        return false;
    // Has to be asked before the write, after which the file exists either way. Only a new file
    // has its permissions set here.
    const bool isNew = !fileio::exists(path);
    if (!fileio::replaceFile(path, scratchNameFor(path), QByteArrayView(), data, error))
        return false;
    openToOthersIfNew(path, isNew);
    return true;
}

// Worker threads make the pieces while the calling thread writes them in index order. make is
// called from several threads at once when threads and count allow it, so it must bear that; goOn
// is called on the thread that runs the writing.
ExportOutcome writeExportInPieces(const QString &path, int count,
                                  const std::function<QByteArray(int index)> &make, int threads,
                                  QString *error, const std::function<bool(int written)> &goOn)
{
    if (refuseFolder(path, error))
        return ExportOutcome::Failed;
    const bool isNew = !fileio::exists(path);

    // The pieces are made on threads of the export's own, not Qt's global
    // pool: the export itself runs on one of the pool's threads and waits
    // for them. The file is written on the calling thread alone.
    std::mutex mutex;
    std::condition_variable made;
    std::vector<QByteArray> pieces(size_t(std::max(count, 0)));
    // Guarded by mutex together with pieces. A vector of bool packs its flags into shared bytes,
    // so even threads that set different indexes need the lock.
    std::vector<bool> ready(pieces.size(), false);
    std::atomic<int> nextToMake{0};
    std::atomic<bool> stopMaking{false};
    const auto maker = [&] {
        // The atomic increment gives each index to exactly one maker. The stop flag is looked at
        // between pieces, so a piece already begun is finished.
        for (int index = nextToMake++; index < count && !stopMaking; index = nextToMake++) {
            // Made outside the lock, or the makers would work one after another.
            QByteArray piece = make(index);
            const std::lock_guard<std::mutex> lock(mutex);
            pieces[size_t(index)] = std::move(piece);
            ready[size_t(index)] = true;
            made.notify_all();
        }
    };
    std::vector<std::thread> makers;
    // No more threads than pieces are started, and at least one when there is a piece to make.
    for (int i = 0; i < std::min(std::max(threads, 1), count); ++i)
        makers.emplace_back(maker);

    int written = 0;
    QByteArray current;
    const auto next = [&](QByteArrayView *piece) {
        // The view handed out last time points into current, so it is valid only until this next
        // call.
        current.clear();
        if (written > 0 && goOn && !goOn(written))
            return fileio::NextPiece::Stop;
        if (written == count)
            return fileio::NextPiece::End;
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for the very next piece, not just any: piece 2 may be ready before piece 1, and
        // then stays in pieces until its turn.
        made.wait(lock, [&] { return bool(ready[size_t(written)]); });
        // Handed over, so each piece is freed once written.
        current = std::move(pieces[size_t(written)]);
        lock.unlock();
        ++written;
        *piece = current;
        return fileio::NextPiece::More;
    };
    bool stopped = false;
    const bool done = fileio::replaceFileInPieces(path, scratchNameFor(path), next, error, &stopped);
    // The makers use this function's locals, so they must be joined before it returns. Setting the
    // flag first spares making the remaining pieces after a stop or a failed write.
    stopMaking = true;
    for (std::thread &thread : makers)
        thread.join();
    // Looked at before done, so that a stop is reported as Cancelled and not as a failure.
    if (stopped)
        return ExportOutcome::Cancelled;
    if (!done)
        return ExportOutcome::Failed;
    openToOthersIfNew(path, isNew);
    return ExportOutcome::Done;
}

bool checkExportTarget(const DiaryFolder &folder, const QString &path, QString *error)
{
    // A link is judged by where it points as well as by its own name.
    QStringList reached{path};
    const QFileInfo target(path);
    if (target.isSymLink()) {
        // Adds the link's direct target and, where it can be resolved, the end of the whole chain.
        // The canonical path is empty for a link to a missing file, which leaves the direct target
        // to be judged.
        reached << target.symLinkTarget();
        if (!target.canonicalFilePath().isEmpty())
            reached << target.canonicalFilePath();
    }
    const QString recoveryFolder = QFileInfo(recovery::defaultFolder()).canonicalFilePath();
    const auto ofDiary = [&](const QString &file) {
        if (folder.holds(file))
            return true;
        // The containing folder is resolved rather than the file, because an export target often
        // does not exist yet. The added slash below keeps a folder such as "recovery2" from
        // passing as part of "recovery".
        const QString in = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
        return !recoveryFolder.isEmpty() && !in.isEmpty()
                && (in == recoveryFolder || in.startsWith(recoveryFolder + QLatin1Char('/')));
    };
    if (!std::any_of(reached.cbegin(), reached.cend(), ofDiary))
        return true;
    *error = QCoreApplication::translate("Export",
                                         "Could not write \"%1\": it is one of the diary's own "
                                         "files. Choose another name.")
                     .arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    return false;
}

ExportOutcome exportTextFormat(const ExportRequest &request, const QString &path, QString *error,
                               const ExportProgress &progress)
{
    if (!checkExportTarget(request.folder, path, error))
        return ExportOutcome::Failed;
    // Two steps follow the reading: converting and writing, done together
    // piece by piece.
    int readTotal = 0;
    // Passes the reading's progress on with a total larger by 2 and remembers the plain total for
    // the writing steps.
    const ExportProgress reading = [&](int done, int total) {
        readTotal = total;
        return !progress || progress(done, total + 2);
    };
    DiaryExtract extract;
    const ExportOutcome read = readForExport(request, &extract, error, reading);
    if (read != ExportOutcome::Done)
        return read;
    const TextExportPieces pieces(extract, request.format);
    // Counted in steps of 1 / count of a step, so the bar moves on from
    // where the reading left it.
    const int count = std::max(pieces.count(), 1);
    // With 4 reading steps and 10 pieces the total is 60. Reading ended at 4 of 6, which is 40 of
    // 60; the first piece brings 42 and the tenth 60. Taking at least 1 as count keeps the total
    // above zero when there are no pieces.
    const int total = (readTotal + 2) * count;
    const ExportOutcome written = writeExportInPieces(
            path, pieces.count(), [&pieces](int index) { return pieces.piece(index); },
            std::clamp(QThread::idealThreadCount(), 1, 4), error, [&](int done) {
                return !progress || progress(readTotal * count + 2 * done, total);
            });
    // Reports the end even when there was no piece to report. The answer is ignored, since the
    // file is already written and can no longer be cancelled.
    if (written == ExportOutcome::Done && progress)
        progress(total, total);
    return written;
}
