// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A small diary for export tests, written byte for byte as the program
// writes it (UTF-16 LE with byte-order mark, CR LF): 2024 holds an empty day,
// an undone day whose text Markdown and HTML would misread, a line holding
// "|||| " that opens no day, and a day in February; 2023 has no file; 2025
// one day. The jumble holds a tag.
inline bool writeExportFixture(const QString &folder)
{
    return writeDiaryText(folder + QStringLiteral("/db2024.txt"),
                          lines({M14, "", M15 + "++++", "Dear diary, 1 < 2 & 3 > 2", "# not a heading",
                                 "- not a list", "", "*stars* and _under_ [link](x) `code`",
                                 "|||| not a date", "  indented", "", M16, "Second day",
                                 "|||| Thursday 2024-02-01", "February"}))
            && writeDiaryText(folder + QStringLiteral("/db2025.txt"),
                              lines({"|||| Wednesday 2025-01-01", "New year"}))
            && writeDiaryText(folder + QStringLiteral("/jumble.txt"),
                              lines({"loose note", "<b>bold</b> & more"}));
}

// The names in a folder, to show that nothing was left or created.
inline QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Something other than a regular file where an export is asked to go: a
// FIFO, or a character device with /dev/null's numbers (making one needs
// root). Empty when made, else why it could not be.
inline QString makeSpecialFile(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0666) == 0 ? QString()
                                                       : QString::fromLocal8Bit(strerror(errno));
    if (::geteuid() != 0)
        return QStringLiteral("making a device node needs root");
    if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return QStringLiteral("cannot make a device node here: %1")
                .arg(QString::fromLocal8Bit(strerror(errno)));
    return QString();
}

// Whether what makeSpecialFile made is still there as it was made.
inline bool isStillSpecial(const QString &path, const QString &kind)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (kind == QLatin1String("fifo"))
        return S_ISFIFO(st.st_mode);
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}
