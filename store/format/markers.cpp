// SPDX-License-Identifier: GPL-3.0-or-later
#include "markers.h"

#include "diary_text.h"

namespace {

constexpr qint64 julianDayOfDayZero = 1721425;

const char16_t *const weekdayNames[] = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                        u"Friday", u"Saturday", u"Sunday"};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads up to maxDigits digits at pos; returns -1 when there is none.
int readNumber(QStringView text, qsizetype &pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size() && isAsciiDigit(text[pos])) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits ? value : -1;
}

QString removeAll(QStringView text, const QString &what)
{
    QString result = text.toString();
    result.remove(what);
    return result;
}

QStringView stripBothEnds(QStringView text, QChar c)
{
    while (!text.isEmpty() && text.front() == c)
        text = text.mid(1);
    while (!text.isEmpty() && text.back() == c)
        text.chop(1);
    return text;
}

} // namespace

qint64 dayNumber(QDate date)
{
    return date.isValid() ? date.toJulianDay() - julianDayOfDayZero : 0;
}

QDate dateOfDayNumber(qint64 day)
{
    return day > 0 ? QDate::fromJulianDay(day + julianDayOfDayZero) : QDate();
}

QString dateMarker(QDate date)
{
    // Spelt out by hand: QDate::toString goes through the calendar's
    // formatter, which stood out in the profile of an import that makes and
    // merges ten year files day by day. The day's parts are worked out of
    // its number once, not once a part.
    const QStringView weekday(weekdayNames[date.dayOfWeek() - 1]);
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return dateMarkerOpening + weekday.toString() + u' '
                + date.toString(QStringLiteral("yyyy-MM-dd"));
    QString marker;
    marker.reserve(dateMarkerOpening.size() + weekday.size() + 11);
    marker += dateMarkerOpening;
    marker += weekday;
    marker += u' ';
    const auto appendDigits = [&marker](int value, int digits) {
        for (int unit = digits == 4 ? 1000 : 10; unit > 0; unit /= 10)
            marker += QChar(u'0' + (value / unit) % 10);
    };
    appendDigits(year, 4);
    marker += u'-';
    appendDigits(month, 2);
    marker += u'-';
    appendDigits(day, 2);
    return marker;
}

namespace {

// The line without every "|||| " and "++++" in it. The usual marker line,
// which opens with "|||| " and holds neither again (save for one flag at its
// end), is cut down without a copy; only other lines are copied.
QStringView withoutMarkerParts(QStringView line, QString *copy)
{
    QStringView rest = line;
    while (!rest.isEmpty() && (rest.back() == u'\n' || rest.back() == u'\r'))
        rest.chop(1);
    if (rest.startsWith(dateMarkerOpening)) {
        rest = rest.mid(dateMarkerOpening.size());
        if (rest.endsWith(notDoneMarker))
            rest.chop(notDoneMarker.size());
        if (!rest.contains(u'|') && !rest.contains(u'+'))
            return rest;
    }
    *copy = removeAll(removeAll(line, dateMarkerOpening), notDoneMarker);
    return *copy;
}

} // namespace

QDate readMarkerDate(QStringView line)
{
    QString copy;
    const QStringView rest = stripBothEnds(stripBothEnds(withoutMarkerParts(line, &copy), u'\n'), u'\r');

    qsizetype pos = 0;
    while (pos < rest.size() && rest[pos].isLetter())
        ++pos;
    const QStringView weekday = rest.left(pos);
    bool knownWeekday = false;
    for (const char16_t *name : weekdayNames)
        knownWeekday = knownWeekday || weekday.compare(QStringView(name), Qt::CaseInsensitive) == 0;
    if (!knownWeekday)
        return {};

    const qsizetype gapStart = pos;
    while (pos < rest.size() && isDiaryWhiteSpace(rest[pos]))
        ++pos;
    if (pos == gapStart)
        return {};

    const int year = readNumber(rest, pos, 4, 4);
    if (year < 0 || pos >= rest.size() || rest[pos] != u'-')
        return {};
    ++pos;
    const int month = readNumber(rest, pos, 1, 2);
    if (month < 0 || pos >= rest.size() || rest[pos] != u'-')
        return {};
    ++pos;
    if (pos < rest.size() && rest[pos] == u' ')
        ++pos;
    const qsizetype dayStart = pos;
    const int day = readNumber(rest, pos, 1, rest[dayStart - 1] == u' ' ? 1 : 2);
    if (day < 0 || pos != rest.size())
        return {};
    return QDate(year, month, day);
}

QString markerLineWithFlag(QStringView line, bool undone)
{
    QString marked = line.toString();
    if (!undone)
        return marked.remove(notDoneMarker);
    if (marked.contains(notDoneMarker))
        return marked;
    qsizetype end = marked.size();
    while (end > 0 && marked.at(end - 1).isSpace())
        --end;
    return marked.insert(end, notDoneMarker);
}

bool isMarkerLine(QStringView line)
{
    return line.contains(dateMarkerOpening);
}

qsizetype findMarkerOpening(QStringView text, qsizetype from)
{
    // Day texts seldom hold a '|', and looking for one character is much
    // faster than looking for five on a file of many megabytes.
    while (from >= 0 && from < text.size()) {
        const qsizetype bar = text.indexOf(u'|', from);
        if (bar < 0)
            return -1;
        if (text.mid(bar).startsWith(dateMarkerOpening))
            return bar;
        from = bar + 1;
    }
    return -1;
}

qsizetype findMarker(QStringView text, QStringView marker)
{
    if (!marker.startsWith(dateMarkerOpening))
        return text.indexOf(marker);
    // Every copy of the marker begins with a "|||| ", so trying each of those
    // in turn finds the first copy.
    for (qsizetype hit = findMarkerOpening(text); hit >= 0;
         hit = findMarkerOpening(text, hit + 1)) {
        if (text.mid(hit).startsWith(marker))
            return hit;
    }
    return -1;
}

std::vector<QStringView> markerLines(QStringView file)
{
    std::vector<QStringView> lines;
    lines.reserve(400);
    qsizetype from = 0;
    for (qsizetype hit; (hit = findMarkerOpening(file, from)) >= 0;) {
        const qsizetype start = lineStartAt(file, hit);
        from = nextLineStart(file, hit);
        lines.push_back(file.mid(start, from - start));
    }
    return lines;
}
