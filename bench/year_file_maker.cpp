// SPDX-License-Identifier: GPL-3.0-or-later
#include "year_file_maker.h"

#include "diary_state.h"
#include "diary_text.h"
#include "markers.h"

#include <QFile>

#include <array>

namespace {

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of <random>.
class Dice
{
public:
    explicit Dice(quint64 seed) : state(seed) {}

    // Unsigned arithmetic wraps around by definition, so a seed gives the same sequence
    // everywhere. Every draw moves the state on: adding, dropping or reordering a draw changes all
    // the text made after it.
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1; n must be above zero, as it is the divisor.
    int below(int n) { return int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    quint64 state;
};

struct Script
{
    const char16_t *words;   // blank-separated
    // Empty for a script written without blanks; dayText also goes by this when it joins
    // sentences.
    const char16_t *joiner;  // between words
    const char16_t *stop;    // end of a sentence
};

// Everyday words of a diary; CJK is written without blanks between words.
const std::array<Script, 7> scripts = {{
        {u"today the morning walk was cold and clear we met at the station after "
         u"work called mother about the weekend plans read two chapters before "
         u"sleep remember to pay the rent meeting moved to Thursday garden needs water",
         u" ", u"."},
        {u"i dag var det koldt og klart vi gik en tur ved søen så ænderne "
         u"købte brød på vejen hjem mødet blev flyttet til torsdag husk at "
         u"ringe til tandlægen æbler pærer blåbær øl",
         u" ", u"."},
        {u"über die Straße zum Bäcker gegangen früh aufgestanden Grüße an "
         u"Jürgen geschickt später Regen schöner Abend mit Freunden",
         u" ", u"."},
        {u"сегодня было холодно и ясно утром гуляли у реки потом работа "
         u"вечером читал книгу позвонить маме купить хлеб и молоко",
         u" ", u"."},
        {u"σήμερα ήταν κρύο και καθαρό περπατήσαμε στην παραλία το πρωί "
         u"δουλειά μέχρι αργά διάβασα ένα βιβλίο το βράδυ",
         u" ", u"."},
        {u"今日 は 寒くて 晴れて いました 朝 駅 まで 歩いた 仕事 の 後 友達 と "
         u"夕食 本 を 読んだ 明日 は 雨 かもしれない",
         u"", u"。"},
        {u"كان اليوم باردا وصافيا مشينا في الصباح بجانب النهر ثم العمل "
         u"وفي المساء قرأت كتابا اتصل بأمي",
         u" ", u"."},
}};

// Each brings its own leading blank, as it follows straight after the stop.
const std::array<const char16_t *, 5> emoji = {u" 🙂", u" ☕", u" 🌧", u" 📚", u" 🚲"};

QStringList wordsOf(const Script &script)
{
    return QString::fromUtf16(script.words).split(u' ', Qt::SkipEmptyParts);
}

QString sentence(Dice &dice, const Script &script, const QStringList &words)
{
    QString out;
    // From 4 to 17 words, drawn with repeats.
    const int count = 4 + dice.below(14);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QString::fromUtf16(script.joiner);
        out += words.at(dice.below(int(words.size())));
    }
    // Letters of scripts without upper case stay as they are.
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    out += QString::fromUtf16(script.stop);
    if (dice.chance(8))
        out += QString::fromUtf16(emoji[size_t(dice.below(int(emoji.size())))]);
    return out;
}

// One day's text of about `budget` characters: paragraphs of sentences in
// one or two scripts, now and then a short list, lines ending in CR LF.
QString dayText(Dice &dice, qint64 budget, const std::array<QStringList, 7> &words)
{
    QString text;
    // Index 0 is English. It is also among the seven of the second draw, so about 66 days in 100
    // have it as their main script (60 + 40 / 7).
    const int first = dice.chance(60) ? 0 : dice.below(int(scripts.size()));
    // May equal first, which gives a day in one script.
    const int second = dice.below(int(scripts.size()));
    QString line;
    // Checked between sentences or lists, never within one, so a day can run past its budget by
    // the last piece added and its line endings.
    while (text.size() + line.size() < budget) {
        const int pick = dice.chance(75) ? first : second;
        if (dice.chance(6)) {
            // The unfinished paragraph is closed first, so that the list starts on a line of its
            // own.
            if (!line.isEmpty()) {
                text += line + lineEnding;
                line.clear();
            }
            for (int item = 1 + dice.below(4); item > 0; --item)
                text += QStringLiteral("- ") + sentence(dice, scripts[size_t(pick)], words[size_t(pick)])
                        + lineEnding;
            continue;
        }
        // The script of the coming sentence decides: a blank before most, none before a Japanese
        // one.
        if (!line.isEmpty())
            line += QString::fromUtf16(scripts[size_t(pick)].joiner).isEmpty() ? QString() : QStringLiteral(" ");
        line += sentence(dice, scripts[size_t(pick)], words[size_t(pick)]);
        // Paragraphs of one long line, as an editor that wraps words gives them.
        if (line.size() > 200 + dice.below(1200) || dice.chance(10)) {
            text += line + lineEnding;
            line.clear();
            if (dice.chance(40))
                text += lineEnding;
        }
    }
    // The budget can run out in mid-paragraph; what is left is closed here, so any text returned
    // ends in a line ending.
    if (!line.isEmpty())
        text += line + lineEnding;
    return text;
}

} // namespace

QString makeYearFileText(int year, qint64 targetBytes, quint64 seed)
{
    Dice dice(seed);
    std::array<QStringList, 7> words;
    for (size_t i = 0; i < scripts.size(); ++i)
        words[i] = wordsOf(scripts[i]);

    const QDate first(year, 1, 1);
    const int days = first.daysInYear();
    // Built only to be measured: a marker and two line endings a day, the same frame the loop
    // below writes around each body.
    QString markers;
    for (QDate day = first; day.year() == year; day = day.addDays(1))
        markers += dateMarker(day) + lineEnding + lineEnding;
    // UTF-16: two bytes a character, less the byte-order mark.
    const qint64 budget = qMax<qint64>(0, (targetBytes - 2) / 2 - markers.size());
    const qint64 average = budget / days;

    QString text;
    // Half the bytes gives the characters; the extra room takes up days that overrun, without the
    // text being moved.
    text.reserve(targetBytes / 2 + 4096);
    qint64 left = budget;
    for (QDate day = first; day.year() == year; day = day.addDays(1)) {
        const int daysLeft = days - day.dayOfYear() + 1;
        // Some days are long, some short, some empty; the total stays on target.
        qint64 want = average * (20 + dice.below(161)) / 100;
        // These days keep only their marker and line endings, and what they would have used stays
        // in left.
        if (dice.chance(5))
            want = 0;
        want = qMin(want, left);
        // The last day takes all that remains, even if it was just drawn as empty. The factor
        // above runs from 20 to 180 percent, so with an average of 1000 the other days ask for 200
        // to 1800 characters.
        if (daysLeft == 1)
            want = left;
        text += dateMarker(day);
        if (dice.chance(12))
            text += notDoneMarker;
        text += lineEnding;
        const QString body = want > 0 ? dayText(dice, want, words) : QString();
        text += body;
        text += lineEnding;
        // Counts what was really written, which can be more than want; hence the floor at zero.
        left = qMax<qint64>(0, left - body.size());
    }
    return text;
}

bool writeYearFile(const QString &path, const QString &text)
{
    QFile file(path);
    const QByteArray bytes = encodeDiaryFile(text);
    // True only if every byte was accepted and flushed: write may just fill a buffer, so a failure
    // to store can first show in flush. An existing file is emptied on opening, so after a failure
    // its former text is gone.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
            && file.flush();
}
