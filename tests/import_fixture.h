// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_import.h"
#include "test_files.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <zip.h>

// Files of another program's diary, written by the test from the format's
// published description: relative path to bytes, folders made on the way.
using SourceFiles = QMap<QString, QByteArray>;

inline bool writeSourceFiles(const QString &root, const SourceFiles &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeBytes(path, it.value()))
            return false;
    }
    return true;
}

// A .zip archive holding the members as named, stored with libzip; names
// are taken as they are, "../" included, as a hostile archive would hold them.
inline bool writeZip(const QString &path, const SourceFiles &members)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE,
                              &error);
    if (!archive)
        return false;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // libzip keeps the buffer until the archive is closed.
        const QByteArray &bytes = it.value();
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(),
                                                 zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(archive, it.key().toUtf8().constData(), source,
                                    ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// Entries as "YYYY-MM-DD HH:MM text" (no time: "YYYY-MM-DD text"), line ends
// shown as "|", "undone" added for a flagged day.
inline QStringList summaryOf(const ImportSource &source)
{
    QStringList summary;
    for (const ImportEntry &entry : source.entries) {
        QString line = entry.date.toString(Qt::ISODate);
        if (entry.time.isValid())
            line += QLatin1Char(' ') + entry.time.toString(QStringLiteral("HH:mm"));
        line += QLatin1Char(' ') + QString(entry.text).replace(QLatin1Char('\n'), QLatin1Char('|'));
        if (entry.undone)
            line += QStringLiteral(" undone");
        summary << line;
    }
    return summary;
}

inline QString problemsOf(const ImportSource &source)
{
    QStringList texts;
    for (const ImportProblem &problem : source.problems)
        texts << problem.text;
    return texts.join(QLatin1Char('\n'));
}
