// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for another running instance of the diary: writes a recovery
// copy for a DB folder, says "written" on its standard output and then waits
// until its standard input closes (it then ends normally, letting go of its
// lock) or it is killed (the system lets go of the lock). tst_recovery runs
// it to tell copies of running instances from those left behind.
//
//   recovery_writer RECOVERY_FOLDER DB_FOLDER TEXT
//
// Exit codes: 0 ended normally, 1 the write failed (the message is on
// stderr), 2 wrong arguments.

#include "recovery.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: recovery_writer RECOVERY_FOLDER DB_FOLDER TEXT\n", stderr);
        return 2;
    }
    const QString recoveryFolder = QString::fromLocal8Bit(argv[1]);
    recovery::Record record;
    record.dbFolder = recovery::absoluteDbFolder(QString::fromLocal8Bit(argv[2]));
    record.view = ViewKind::Day;
    record.date = QDate(2024, 1, 15);
    record.textInFile = QStringLiteral("\r\n");
    record.shown = QString::fromLocal8Bit(argv[3]);
    record.changed = QDateTime(QDate(2024, 1, 15), QTime(9, 30), Qt::UTC);

    recovery::InstanceCopy copy(recoveryFolder, record.dbFolder, recovery::newInstanceId());
    QString error;
    if (!copy.write(record, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::puts("written");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
