// SPDX-License-Identifier: GPL-3.0-or-later
// RedNotebook keeps a month a file, "data/YYYY-MM.txt", each a YAML mapping
// of the day of the month to the day's content:
//   15: {text: "First line\nSecond line"}
//   16:
//     text: |
//       Block text
// Only the text comes over; a day the month does not have (31 in April) and
// a file that is not such YAML are reported with the file.

#include "import_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <string>

namespace importing {

namespace {

// Compiled once, on the first call, and shared by the folder listing, the reader and the format
// guess. It checks digits, not ranges: "2024-13.txt" matches here and is refused later by
// readMonthFile.
const QRegularExpression &monthFileName()
{
    static const QRegularExpression name(QStringLiteral(R"(^(\d{4})-(\d{2})\.txt$)"));
    return name;
}

// Where the month files are: the folder itself or its "data" folder.
QStringList monthFilesIn(const QString &folder)
{
    QStringList files;
    // Files of the folder itself come before those of "data". Sorting by name puts "2023-12.txt"
    // before "2024-01.txt", so within a folder the months come in order of time.
    for (const QString &where : {folder, folder + QStringLiteral("/data")}) {
        const QDir dir(where);
        for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            if (monthFileName().match(name).hasMatch())
                files << dir.filePath(name);
        }
    }
    return files;
}

QString yamlText(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Whatever goes wrong is added to source->problems. Trouble with the file as a whole ends its
// reading; trouble with one day skips that day and keeps the others.
void readMonthFile(const QString &file, const ImportLimits &limits, ImportSource *source)
{
    const QRegularExpressionMatch name = monthFileName().match(QFileInfo(file).fileName());
    const int year = name.captured(1).toInt();
    const int month = name.captured(2).toInt();
    // The first exists in every month, so this tests year and month alone. A file passed directly
    // whose name does not match has empty captures, which become year 0 and month 0 and end here
    // too.
    if (!QDate(year, month, 1).isValid()) {
        source->problems.append(problemAt(file, QStringLiteral("%1-%2 is not a month")
                                                        .arg(name.captured(1), name.captured(2))));
        return;
    }
    QString text;
    ImportProblem problem;
    if (!readSourceText(file, limits, &text, &problem)) {
        source->problems.append(problem);
        return;
    }
    YAML::Node root;
    try {
        root = YAML::Load(text.toStdString());
    } catch (const YAML::Exception &e) {
        // yaml-cpp counts lines and columns from 0, hence the + 1.
        source->problems.append(problemAt(
                file, QStringLiteral("not valid YAML (line %1, column %2: %3)")
                              .arg(e.mark.line + 1)
                              .arg(e.mark.column + 1)
                              .arg(yamlText(e.msg))));
        return;
    }
    // An empty file or one with nothing but comments loads as null: a month without entries, not a
    // problem.
    if (root.IsNull())
        return;
    if (!root.IsMap()) {
        source->problems.append(problemAt(
                file, QStringLiteral("YAML of an unknown shape: not a mapping of days")));
        return;
    }
    for (const auto &pair : root) {
        // A key that is a list or a mapping becomes an empty string, which fails toInt and is
        // reported like other wrong days.
        const QString key = pair.first.IsScalar() ? yamlText(pair.first.Scalar()) : QString();
        bool isNumber = false;
        const int day = key.toInt(&isNumber);
        const QDate date = isNumber ? QDate(year, month, day) : QDate();
        if (!date.isValid()) {
            source->problems.append(problemAt(
                    file, QStringLiteral("\"%1\" is not a day of %2-%3; left out")
                                  .arg(key, name.captured(1), name.captured(2))));
            continue;
        }
        const YAML::Node content = pair.second;
        // content is const, so looking up a missing "text" gives an undefined node and inserts
        // nothing. IsDefined has to be asked first, since IsNull throws on such a node, and this
        // is outside the try above. A day that is not a mapping is passed over without a report.
        const YAML::Node words = content.IsMap() ? content["text"] : YAML::Node();
        if (!words.IsDefined() || words.IsNull())
            continue;
        if (!words.IsScalar()) {
            source->problems.append(problemAt(
                    file, QStringLiteral("day %1: its text is not text; left out").arg(day)));
            continue;
        }
        ImportEntry entry;
        entry.date = date;
        entry.text = yamlText(words.Scalar());
        source->entries.push_back(entry);
    }
}

} // namespace

// Goes by names alone and opens no file, so a match does not promise that the YAML can be read.
bool looksLikeRedNotebook(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return !monthFilesIn(path).isEmpty();
    return monthFileName().match(info.fileName()).hasMatch();
}

void readRedNotebook(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        files = monthFilesIn(path);
        if (files.isEmpty())
            source->problems.append(problemAt(path, QStringLiteral("holds no month files "
                                                                   "(data/YYYY-MM.txt)")));
    } else {
        files << path;
    }
    for (const QString &file : files)
        readMonthFile(file, limits, source);
}

} // namespace importing
