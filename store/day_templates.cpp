// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_templates.h"

#include "passphrase.h"

#include <QSettings>

#include <algorithm>

namespace {

// Keeps the texts that empty days start with and moves them between memory, the user's settings
// and a text of "key=value" lines. The settings and that text share their keys, so read and write,
// like toText and fromText, must agree on them. Values in the text are escaped to stay on one
// line; those in the settings are stored as they are. Line ends become CR LF only when textFor
// hands a template out.
const QString perWeekdayKey = QStringLiteral("dayTemplatePerWeekday");
const QString everyDayKey = QStringLiteral("dayTemplate");

// Index 0 (Monday) gives "dayTemplate1" and index 6 (Sunday) "dayTemplate7".
QString weekdayKey(int index)
{
    return QStringLiteral("dayTemplate%1").arg(index + 1);
}

QString withCrLf(const QString &text)
{
    QString lines = text;
    // CR LF is reduced to LF first; otherwise the next step would turn it into CR CR LF.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines;
}

QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // The backslash is doubled so that a typed backslash and "n" come back as those two
        // characters, not as a line end.
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        // Any other escaped character stands for itself, which also turns a doubled backslash into
        // one.
        out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

QString DayTemplates::textFor(QDate date) const
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one; date must be valid
    // here, as an invalid one gives 0.
    const QString &text = perWeekday ? weekdays[size_t(date.dayOfWeek() - 1)] : everyDay;
    return text.trimmed().isEmpty() ? QString() : withCrLf(text);
}

QStringList DayTemplates::lines() const
{
    QStringList all;
    const auto add = [&all](const QString &text) {
        for (QStringView line : QStringView(text).tokenize(u'\n')) {
            // Trimming also drops the CR that splitting at LF leaves on a line.
            const QString trimmed = line.trimmed().toString();
            if (!trimmed.isEmpty() && !all.contains(trimmed))
                all << trimmed;
        }
    };
    if (perWeekday) {
        for (const QString &text : weekdays)
            add(text);
    } else {
        add(everyDay);
    }
    return all;
}

bool DayTemplates::isEmpty() const
{
    return blank(everyDay)
            && std::all_of(weekdays.cbegin(), weekdays.cend(), [](const QString &t) { return blank(t); });
}

DayTemplates DayTemplates::read(const QSettings &settings)
{
    DayTemplates templates;
    templates.perWeekday = settings.value(perWeekdayKey).toString() == QLatin1String("true");
    templates.everyDay = settings.value(everyDayKey).toString();
    for (int i = 0; i < 7; ++i)
        templates.weekdays[size_t(i)] = settings.value(weekdayKey(i)).toString();
    return templates;
}

bool DayTemplates::write(QSettings *settings) const
{
    settings->setValue(perWeekdayKey, perWeekday);
    settings->setValue(everyDayKey, everyDay);
    for (int i = 0; i < 7; ++i)
        settings->setValue(weekdayKey(i), weekdays[size_t(i)]);
    // Without sync the values might not be written yet, and status could not tell of a failure.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QString DayTemplates::toText() const
{
    QString text = perWeekdayKey + (perWeekday ? QLatin1String("=true\r\n") : QLatin1String("=false\r\n"));
    text += everyDayKey + QLatin1Char('=') + escaped(everyDay) + QLatin1String("\r\n");
    for (int i = 0; i < 7; ++i)
        text += weekdayKey(i) + QLatin1Char('=') + escaped(weekdays[size_t(i)]) + QLatin1String("\r\n");
    return text;
}

DayTemplates DayTemplates::fromText(QStringView text)
{
    DayTemplates templates;
    for (QStringView line : text.tokenize(u'\n')) {
        // Only the line's own CR goes: one inside a value is written as a backslash and "r".
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The first "=" ends the key, so a value may hold more of them: "dayTemplate=a=b" gives
        // "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.left(equals);
        const QStringView value = line.mid(equals + 1);
        if (key == perWeekdayKey) {
            templates.perWeekday = value == QLatin1String("true");
        } else if (key == everyDayKey) {
            templates.everyDay = unescaped(value);
        } else {
            for (int i = 0; i < 7; ++i) {
                if (key == weekdayKey(i))
                    templates.weekdays[size_t(i)] = unescaped(value);
            }
        }
    }
    return templates;
}

void DayTemplates::fillFrom(const DayTemplates &other)
{
    // This must come before the texts are filled, after which isEmpty could no longer tell that
    // this held none.
    if (isEmpty())
        perWeekday = other.perWeekday;
    if (blank(everyDay))
        everyDay = other.everyDay;
    for (size_t i = 0; i < weekdays.size(); ++i) {
        if (blank(weekdays[i]))
            weekdays[i] = other.weekdays[i];
    }
}

void DayTemplates::wipe()
{
    Passphrase::wipeText(&everyDay);
    for (QString &text : weekdays)
        Passphrase::wipeText(&text);
    perWeekday = false;
}
