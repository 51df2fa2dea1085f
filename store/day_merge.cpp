// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_merge.h"

#include "diary_text.h"

#include <QLocale>
#include <QStringList>

#include <git2.h>

#include <memory>

namespace {

// libgit2 counts its users; the program stays one of them until it ends.
bool libraryReady()
{
    static const bool ready = git_libgit2_init() > 0;
    return ready;
}

// libgit2 merges bytes; every line ends in LF there, so that the last line
// is a line as the others are.
QByteArray bytesForMerge(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty())
        bytes += '\n';
    return bytes;
}

QString textFromMerge(const char *data, size_t size)
{
    QString text = QString::fromUtf8(data, qsizetype(size));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

struct ResultFree
{
    void operator()(git_merge_file_result *result) const { git_merge_file_result_free(result); }
};

// Three-way, as git merges a file; favor decides what a region that both
// changed becomes (union: ours, then theirs, with the lines both hold in it
// once, as libgit2's "zealous" level leaves them out of the conflict).
bool mergeThreeWay(const QByteArray &base, const QByteArray &ours, const QByteArray &theirs,
                   git_merge_file_favor_t favor, QByteArray *merged, bool *clean)
{
    git_merge_file_input inputs[3];
    const QByteArray *texts[3] = {&base, &ours, &theirs};
    for (int i = 0; i < 3; ++i) {
        git_merge_file_input_init(&inputs[i], GIT_MERGE_FILE_INPUT_VERSION);
        inputs[i].ptr = texts[i]->constData();
        inputs[i].size = size_t(texts[i]->size());
    }
    git_merge_file_options options;
    git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    options.favor = favor;
    git_merge_file_result result{};
    if (git_merge_file(&result, &inputs[0], &inputs[1], &inputs[2], &options) != 0)
        return false;
    const std::unique_ptr<git_merge_file_result, ResultFree> owned(&result);
    if (merged)
        *merged = QByteArray(result.ptr, qsizetype(result.len));
    if (clean)
        *clean = result.automergeable != 0;
    return true;
}

// Ours' lines with theirs' between them where they differ: each region that
// differs gives ours' lines, then theirs'. The regions are libgit2's diff
// of the two texts.
struct UnionWalk
{
    QList<QByteArrayView> ours;
    QList<QByteArrayView> theirs;
    QByteArray merged;
    qsizetype oursDone = 0;
    bool differs = false;

    void take(const QList<QByteArrayView> &lines, qsizetype from, qsizetype count)
    {
        for (qsizetype i = from; i < from + count && i < lines.size(); ++i) {
            merged += lines.at(i);
            merged += '\n';
        }
    }
};

QList<QByteArrayView> linesOf(const QByteArray &bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n') {
            lines << QByteArrayView(bytes).sliced(start, i - start);
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines << QByteArrayView(bytes).sliced(start);
    return lines;
}

int onHunk(const git_diff_delta *, const git_diff_hunk *hunk, void *payload)
{
    auto *walk = static_cast<UnionWalk *>(payload);
    walk->differs = true;
    // A region that holds no line of one side starts after the line it
    // names; one that holds lines starts at it.
    const qsizetype oursBefore = hunk->old_lines > 0 ? hunk->old_start - 1 : hunk->old_start;
    const qsizetype theirsFrom = hunk->new_lines > 0 ? hunk->new_start - 1 : hunk->new_start;
    walk->take(walk->ours, walk->oursDone, oursBefore - walk->oursDone);
    walk->take(walk->ours, oursBefore, hunk->old_lines);
    walk->take(walk->theirs, theirsFrom, hunk->new_lines);
    walk->oursDone = oursBefore + hunk->old_lines;
    return 0;
}

bool mergeUnion(const QByteArray &ours, const QByteArray &theirs, QByteArray *merged)
{
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    options.context_lines = 0;
    options.interhunk_lines = 0;
    options.flags = GIT_DIFF_FORCE_TEXT;
    UnionWalk walk;
    walk.ours = linesOf(ours);
    walk.theirs = linesOf(theirs);
    if (git_diff_buffers(ours.constData(), size_t(ours.size()), nullptr, theirs.constData(),
                         size_t(theirs.size()), nullptr, &options, nullptr, nullptr, onHunk,
                         nullptr, &walk)
        != 0)
        return false;
    walk.take(walk.ours, walk.oursDone, walk.ours.size() - walk.oursDone);
    *merged = std::move(walk.merged);
    return true;
}

} // namespace

QString mergeableText(QStringView text)
{
    QStringList lines;
    for (const QStringView line : splitLines(text))
        lines << withoutTrailingWhiteSpace(withoutTrailingLineEnds(line)).toString();
    while (!lines.isEmpty() && lines.constFirst().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

LineMerge mergeLines(const QString *base, QStringView ours, QStringView theirs)
{
    LineMerge merge;
    if (!libraryReady()) {
        merge.failed = true;
        return merge;
    }
    const QByteArray oursBytes = bytesForMerge(ours);
    const QByteArray theirsBytes = bytesForMerge(theirs);
    QByteArray merged;
    if (base) {
        const QByteArray baseBytes = bytesForMerge(*base);
        bool clean = false;
        if (!mergeThreeWay(baseBytes, oursBytes, theirsBytes, GIT_MERGE_FILE_FAVOR_NORMAL, nullptr,
                           &clean)
            || !mergeThreeWay(baseBytes, oursBytes, theirsBytes, GIT_MERGE_FILE_FAVOR_UNION,
                              &merged, nullptr)) {
            merge.failed = true;
            return merge;
        }
        merge.bothChanged = !clean;
    } else {
        if (!mergeUnion(oursBytes, theirsBytes, &merged)) {
            merge.failed = true;
            return merge;
        }
        // Without a base every region that differs is one both changed,
        // as far as anyone can tell; only added lines are no conflict.
        merge.bothChanged = false;
    }
    merge.text = textFromMerge(merged.constData(), size_t(merged.size()));
    return merge;
}

MergedDay mergeDayVersions(const std::optional<DayVersion> &base, const DayVersion &ours,
                           const DayVersion &theirs)
{
    MergedDay merged;
    merged.day = ours;
    merged.day.flagged = mergedFlag(base ? std::optional<bool>(base->flagged) : std::nullopt,
                                    ours.flagged, theirs.flagged);
    const QString oursText = mergeableText(ours.text);
    const QString theirsText = mergeableText(theirs.text);
    if (oursText != theirsText) {
        const QString baseText = base ? mergeableText(base->text) : QString();
        if (base && baseText == oursText) {
            merged.day.text = withoutTrailingWhiteSpace(theirs.text).toString();
        } else if (!(base && baseText == theirsText)) {
            const LineMerge lines = mergeLines(base ? &baseText : nullptr, oursText, theirsText);
            if (lines.failed) {
                merged.failed = true;
                return merged;
            }
            merged.bothChanged = lines.bothChanged;
            if (lines.text != oursText)
                merged.day.text = lines.text;
        }
    }
    merged.changed = merged.day.flagged != ours.flagged || merged.day.text != ours.text;
    return merged;
}

bool mergedFlag(std::optional<bool> base, bool ours, bool theirs)
{
    if (base)
        return ours != *base ? ours : theirs;
    return ours || theirs;
}

QString mergedDaysNote(const QList<QDate> &days)
{
    // The days as the window writes them everywhere else: the ISO date.
    QStringList shown;
    for (const QDate day : days)
        shown << day.toString(Qt::ISODate);
    return QStringLiteral("Merged with changes made elsewhere into %1.")
            .arg(shown.join(QStringLiteral(", ")));
}
