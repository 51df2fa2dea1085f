// SPDX-License-Identifier: GPL-3.0-or-later
// A headless writer that edits a diary the way a window does, many times:
// it loads a day, adds a word and saves it back with the text it loaded as
// the guard against words written elsewhere. tst_two_writers runs two of
// them at once on one folder.
//
//   rival_writer NAME FOLDER OWN_DAY ROUNDS
//
// Each round adds a line "NAME-own-N" to OWN_DAY (YYYY-MM-DD) and a line
// "NAME-shared-N" to 15 January 2024. Every conflict copy a save keeps is printed as
// "conflict PATH" on standard output. Exit codes: 0 done, 1 a load or save
// failed (the message is on stderr), 2 wrong arguments.

#include "diary_store.h"

#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

bool addWord(const QString &folder, QDate date, const QString &word, QString *error)
{
    QString text;
    QString textInFile;
    if (!loadDay(nullptr, folder, date, &text, error, &textInFile))
        return false;
    // The time a user takes to type the word: the other writer gets between
    // this load and this save.
    QThread::msleep(QRandomGenerator::global()->bounded(30));
    SaveGuard guard;
    guard.expected = textInFile;
    guard.now = QDateTime::currentDateTime();
    // A line of its own, as a person adds a thought to a day.
    if (!saveDay(nullptr, folder, date, QString(), text.trimmed() + QLatin1Char('\n') + word,
                 error, &guard))
        return false;
    if (!guard.conflictCopy.isEmpty())
        std::printf("conflict %s\n", qPrintable(guard.conflictCopy));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fputs("usage: rival_writer NAME FOLDER OWN_DAY ROUNDS\n", stderr);
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QDate ownDay = QDate::fromString(QString::fromLocal8Bit(argv[3]), Qt::ISODate);
    const int rounds = std::atoi(argv[4]);
    if (!ownDay.isValid() || rounds <= 0)
        return 2;
    for (int round = 0; round < rounds; ++round) {
        QString error;
        const QString n = QString::number(round);
        if (!addWord(folder, ownDay, name + QStringLiteral("-own-") + n, &error)
            || !addWord(folder, QDate(2024, 1, 15), name + QStringLiteral("-shared-") + n, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::fflush(stdout);
    }
    return 0;
}
