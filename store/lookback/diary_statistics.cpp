// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_statistics.h"

#include "code_points.h"
#include "day_flags.h"
#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {

enum class CharKind { Other, Letter, Mark, Ideograph, Joiner };

CharKind kindOf(char32_t c)
{
    // Most diary text is ASCII: it is sorted without Unicode's tables.
    if (c < 0x80) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return CharKind::Letter;
        return c == u'\'' || c == u'-' ? CharKind::Joiner : CharKind::Other;
    }
    if (c == 0x2019 || c == 0x2010 || c == 0x2011) // ’ ‐ and the hyphen that does not break
        return CharKind::Joiner;
    if (QChar::isMark(c))
        return CharKind::Mark;
    // The prolonged sound mark "ー" and the iteration mark "々" belong to
    // kana and ideographs, though Unicode files them under no script.
    if (c == 0x30FC || c == 0x3005)
        return CharKind::Ideograph;
    if (!QChar::isLetterOrNumber(c))
        return CharKind::Other;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return CharKind::Ideograph;
    default:
        return CharKind::Letter;
    }
}

// A modification time in whole seconds comes from a file system that keeps
// coarse times, where a change of the same size within the same second would
// not show; the year text cache keeps no text of such files, and no counts
// are kept of them either.
bool timesAreFine(const fileio::FileIdentity &identity)
{
    return identity.valid && identity.modifiedNs % 1000000000 != 0;
}

QStringList trimmedLines(const QStringList &lines)
{
    QStringList trimmed;
    for (const QString &line : lines) {
        const QStringView kept = trimmedDiary(line);
        if (!kept.isEmpty())
            trimmed << kept.toString();
    }
    return trimmed;
}

int dayWordsOf(QStringView dayText, const QStringList &trimmedTemplates)
{
    if (trimmedTemplates.isEmpty())
        return wordsIn(dayText);
    int words = 0;
    for (QStringView line : splitLines(dayText)) {
        const QStringView trimmed = trimmedDiary(line);
        if (!trimmedTemplates.contains(trimmed))
            words += wordsIn(trimmed);
    }
    return words;
}

} // namespace

int wordsIn(QStringView text)
{
    int words = 0;
    bool inWord = false;
    bool afterIdeograph = false; // a combining mark there belongs to the ideograph or kana
    for (qsizetype pos = 0; pos < text.size();) {
        int units = 1;
        const CharKind kind = kindOf(codePointAt(text, pos, &units));
        pos += units;
        switch (kind) {
        case CharKind::Mark:
            if (afterIdeograph || inWord)
                break;
            [[fallthrough]];
        case CharKind::Letter:
            if (!inWord)
                ++words;
            inWord = true;
            afterIdeograph = false;
            break;
        case CharKind::Ideograph:
            ++words;
            inWord = false;
            afterIdeograph = true;
            break;
        case CharKind::Joiner: {
            // Joins only a letter before it to a letter after it.
            int next = 1;
            const bool joins = inWord && pos < text.size()
                    && kindOf(codePointAt(text, pos, &next)) == CharKind::Letter;
            inWord = joins;
            afterIdeograph = false;
            break;
        }
        case CharKind::Other:
            inWord = false;
            afterIdeograph = false;
            break;
        }
    }
    return words;
}

int dayWords(QStringView dayText, const QStringList &templateLines)
{
    return dayWordsOf(dayText, trimmedLines(templateLines));
}

std::vector<DayCount> countDays(QStringView file, int year, const QStringList &templateLines)
{
    const QStringList templates = trimmedLines(templateLines);
    std::vector<DayCount> days;
    QHash<qint64, size_t> indexOf; // by day number
    DayIterator iterator(file);
    for (DaySpan day; iterator.next(&day);) {
        if (!day.atLineStart || !day.date.isValid() || day.date.year() != year
            || indexOf.contains(day.dayNumber)
            || !day.markerLine(file).startsWith(dateMarker(day.date)))
            continue;
        indexOf.insert(day.dayNumber, days.size());
        days.push_back({day.date, dayWordsOf(day.text(file), templates), false});
    }
    for (const CountedFlag &flag : countedFlags(file)) {
        if (!flag.flagged)
            continue;
        const QDate date = dateOfDayNumber(flag.dayNumber);
        if (date.year() != year)
            continue;
        const auto found = indexOf.constFind(flag.dayNumber);
        if (found != indexOf.constEnd()) {
            days[*found].flagged = true;
        } else {
            indexOf.insert(flag.dayNumber, days.size());
            days.push_back({date, 0, true});
        }
    }
    // Days whose words count and those only flagged, each once, by date.
    days.erase(std::remove_if(days.begin(), days.end(),
                              [](const DayCount &day) { return day.words == 0 && !day.flagged; }),
               days.end());
    std::sort(days.begin(), days.end(),
              [](const DayCount &a, const DayCount &b) { return a.date < b.date; });
    return days;
}

DiaryStatistics statisticsOf(const std::vector<DayCount> &days, int year, QDate today)
{
    DiaryStatistics statistics;
    statistics.year = year;
    const QDate first(year, 1, 1);
    if (first.isValid()) {
        statistics.wordsPerDay.assign(size_t(first.daysInYear()), 0);
        statistics.flaggedDays.assign(size_t(first.daysInYear()), false);
    }
    std::vector<qint64> written; // Julian days
    for (const DayCount &day : days) {
        statistics.wordsInAllYears += day.words;
        if (day.words > 0)
            written.push_back(day.date.toJulianDay());
        if (day.date.year() != year)
            continue;
        const size_t index = size_t(day.date.dayOfYear() - 1);
        statistics.wordsPerDay[index] += day.words;
        statistics.flaggedDays[index] = statistics.flaggedDays[index] || day.flagged;
        statistics.wordsPerMonth[size_t(day.date.month() - 1)] += day.words;
        statistics.wordsInYear += day.words;
    }
    statistics.daysInYear = int(std::count_if(statistics.wordsPerDay.begin(),
                                              statistics.wordsPerDay.end(),
                                              [](int words) { return words > 0; }));
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    statistics.daysInAllYears = int(written.size());

    int run = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        run = i > 0 && written[i] == written[i - 1] + 1 ? run + 1 : 1;
        statistics.longestStreak = std::max(statistics.longestStreak, run);
    }
    // Today may not be written yet: the streak then still stands on yesterday.
    for (qint64 end : {today.toJulianDay(), today.toJulianDay() - 1}) {
        auto at = std::lower_bound(written.begin(), written.end(), end);
        if (!today.isValid() || at == written.end() || *at != end)
            continue;
        int streak = 1;
        while (at != written.begin() && *(at - 1) == *at - 1) {
            --at;
            ++streak;
        }
        statistics.currentStreak = streak;
        break;
    }
    return statistics;
}

DiaryStatistics StatisticsCounter::count(const DiaryFolder &folder, int year, QDate today,
                                         const QStringList &templateLines)
{
    QHash<QString, KeptCounts> before;
    {
        QMutexLocker locked(&lock);
        if (keptWith != templateLines) {
            kept.clear();
            keptWith = templateLines;
        }
        before = kept;
    }
    QHash<QString, KeptCounts> after;
    std::vector<DayCount> days;
    QStringList errors;
    for (const DiaryFile &file : folder.wordFiles()) {
        if (file.year == 0)
            continue;
        const QString key = QFileInfo(file.path).absoluteFilePath();
        const fileio::FileIdentity identity = fileio::identify(file.path);
        const auto found = before.constFind(key);
        if (found != before.constEnd() && timesAreFine(identity) && found->identity == identity) {
            days.insert(days.end(), found->days.begin(), found->days.end());
            after.insert(key, *found);
            continue;
        }
        QString text;
        QString error;
        if (!folder.readText(file.path, &text, &error)) {
            errors << error;
            continue;
        }
        std::vector<DayCount> counted = countDays(text, file.year, templateLines);
        days.insert(days.end(), counted.begin(), counted.end());
        // The counts belong to the identity taken before reading only when
        // the file did not change while it was read.
        if (timesAreFine(identity) && fileio::identify(file.path) == identity)
            after.insert(key, {identity, std::move(counted)});
    }
    {
        // Files gone from the folder are let go of with the rest.
        QMutexLocker locked(&lock);
        if (keptWith == templateLines)
            kept = std::move(after);
    }
    DiaryStatistics statistics = statisticsOf(days, year, today);
    statistics.errors = errors;
    return statistics;
}
