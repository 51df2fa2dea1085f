// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_search.h"

#include "diary_folder.h"
#include "diary_text.h"
#include "file_io.h"
#include "text_memory.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The shown file and a searched one are compared by their absolute paths.
QString absolutePathOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// Reads a file into memory that has room for its folded copy after it. A
// file in the program's own encoding (UTF-16 of this machine's byte order
// with a byte-order mark) is searched where it was read to.
bool readPrepared(const DiaryFolder &folder, const QString &path, bool jumble,
                  PreparedText *prepared, fileio::FileIdentity *identity, QString *error)
{
    std::shared_ptr<TextMemory> memory;
    const auto grow = [&memory](qint64 bytes) {
        // Folding seldom makes a text longer; when it does, the folded text
        // moves to memory of its own.
        const qint64 chars = (bytes + 1) / 2;
        std::shared_ptr<TextMemory> bigger = TextMemory::allocate(2 * chars + 64);
        Q_CHECK_PTR(bigger);
        if (memory)
            std::memcpy(bigger->data(), memory->data(), size_t(memory->capacity() / 2) * 2);
        memory = std::move(bigger);
        return reinterpret_cast<char *>(memory->data());
    };
    qint64 byteCount = 0;
    if (!folder.readBytes(path, grow, &byteCount, error, identity))
        return false;
    if (byteCount >= 2 && byteCount % 2 == 0 && memory->data()[0] == 0xFEFF) {
        *prepared = prepareText(std::move(memory), 1, byteCount / 2 - 1, jumble);
        return true;
    }
    QString text;
    QString reason;
    const QByteArrayView bytes(reinterpret_cast<const char *>(memory->data()), byteCount);
    if (!decodeDiaryFile(bytes, &text, &reason)) {
        *error = QStringLiteral("Could not read \"%1\": %2.")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
        return false;
    }
    memory.reset();
    *prepared = prepareText(std::move(text), jumble);
    return true;
}

} // namespace

bool listedBefore(const DayMatch &a, const DayMatch &b)
{
    const auto rank = [](const DayMatch &m) { return !m.error.isEmpty() ? 0 : m.jumble ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    return a.date > b.date;
}

void sortSearchResults(std::vector<DayMatch> *results)
{
    std::stable_sort(results->begin(), results->end(), listedBefore);
}

DiarySearcher::DiarySearcher(qint64 memoryBound)
    : DiarySearcher(std::make_shared<YearTextCache>(YearTextCache::defaultEntryBound, memoryBound))
{
}

DiarySearcher::DiarySearcher(std::shared_ptr<YearTextCache> texts) : texts(std::move(texts))
{
    // The thread that calls search() takes part too: with two cores, one
    // helper is enough.
    pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
}

DiarySearcher::~DiarySearcher()
{
    pool.waitForDone();
}

qint64 DiarySearcher::keptBytes() const
{
    return texts->keptBytes();
}

qint64 DiarySearcher::memoryBound() const
{
    return texts->byteBound();
}

std::shared_ptr<const PreparedText> DiarySearcher::prepared(const DiaryFolder &folder,
                                                            const QString &path, bool jumble,
                                                            quint64 pass, QString *error)
{
    std::shared_ptr<const PreparedText> kept =
            std::dynamic_pointer_cast<const PreparedText>(texts->preparedOf(path));
    if (kept && kept->jumble == jumble)
        return kept;
    PreparedText text;
    fileio::FileIdentity identity;
    if (!readPrepared(folder, path, jumble, &text, &identity, error))
        return nullptr;
    auto result = std::make_shared<const PreparedText>(std::move(text));
    // Texts of this search stay: a search over more than the bound then
    // keeps the files it met first instead of pushing each out with the next.
    texts->rememberPrepared(path, identity, result, pass);
    return result;
}

std::vector<DayMatch> DiarySearcher::search(const SearchRequest &request,
                                            const std::atomic<bool> *cancelled,
                                            const FileDone &fileDone)
{
    std::lock_guard<std::mutex> running(searchRunning);
    const SearchQuery &query = request.query;
    if (!query.hasTerms() && !query.flaggedOnly)
        return {};
    const quint64 pass = texts->startOfUse();
    const std::vector<DiaryFile> files = request.folder.wordFiles();
    const ShownText &shown = request.shown;
    const QString shownPath =
            shown.kind == ShownText::Kind::WholeFile ? absolutePathOf(shown.path) : QString();
    const DayOverride dayOverride{shown.date, shown.text};

    std::vector<std::vector<DayMatch>> perFile(files.size());
    std::atomic<size_t> nextFile{0};
    std::mutex reportLock;
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };

    const auto searchFile = [&](size_t index) {
        const DiaryFile &file = files[index];
        const bool jumble = file.year == 0;
        std::vector<DayMatch> found;
        std::shared_ptr<const PreparedText> text;
        QString error;
        if (!shownPath.isEmpty() && absolutePathOf(file.path) == shownPath)
            text = std::make_shared<const PreparedText>(prepareText(shown.text, jumble));
        else
            text = prepared(request.folder, file.path, jumble, pass, &error);
        if (!text) {
            DayMatch failed;
            failed.path = file.path;
            failed.error = error;
            found.push_back(failed);
        } else {
            const bool shownDay = shown.kind == ShownText::Kind::Day && !jumble
                    && shown.date.isValid() && shown.date.year() == file.year;
            found = matchPreparedText(*text, query, shownDay ? &dayOverride : nullptr, cancelled);
            for (DayMatch &match : found)
                match.path = file.path;
            sortSearchResults(&found);
        }
        if (isCancelled())
            return;
        std::lock_guard<std::mutex> lock(reportLock);
        if (fileDone && !found.empty())
            fileDone(found);
        perFile[index] = std::move(found);
    };
    const auto work = [&] {
        for (size_t index; !isCancelled() && (index = nextFile++) < files.size();)
            searchFile(index);
    };

    // This thread and the pool's helpers take the files in turn. The pool
    // serves this search alone (searches run one at a time), so waiting for
    // it waits for this search's helpers.
    const int helpers = int(qMin<size_t>(size_t(pool.maxThreadCount()), files.size() / 2));
    for (int i = 0; i < helpers; ++i)
        pool.start(work);
    work();
    pool.waitForDone();

    std::vector<DayMatch> all;
    for (std::vector<DayMatch> &found : perFile)
        all.insert(all.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
    sortSearchResults(&all);
    return all;
}
