// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_files_export.h"

#include "diary_text.h"
#include "file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// CR LF has to be replaced before the lone CR, or each pair would turn into two line ends:
// "a\r\nb\rc" becomes "a\nb\nc".
QString withLfLineEnds(QStringView text)
{
    QString out = text.toString();
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// White space after the dashes is ignored, so "---  " counts as a rule as well.
bool opensWithRule(QStringView text)
{
    const std::vector<QStringView> lines = splitLines(text);
    return !lines.empty()
            && withoutTrailingWhiteSpace(withoutTrailingLineEnds(lines.front()))
                    == QLatin1String("---");
}

// The target check runs first, so a refused path is never written to.
bool writeNote(const DiaryFolder &diary, const QString &path, const QByteArray &data,
               QString *error)
{
    return checkExportTarget(diary, path, error) && writeExportFile(path, data, error);
}

} // namespace

// The words lose the white space at both ends and get one LF: "\r\nHello\r\n" becomes "Hello\n".
// An empty day that is not undone gives a note of zero bytes, an empty undone day just the front
// matter.
QByteArray dayNoteText(const ExportDay &day)
{
    const QString words = withLfLineEnds(trimmedDiary(day.text));
    QString note;
    if (day.undone)
        note = QStringLiteral("---\nundone: true\n---\n");
    else if (opensWithRule(words))
        note = QStringLiteral("---\nundone: false\n---\n");
    note += words;
    if (!words.isEmpty())
        note += QLatin1Char('\n');
    return note.toUtf8();
}

ExportOutcome exportDayNotes(const ExportRequest &request, const QString &folder, QString *error,
                             int *written)
{
    // Set before anything can fail, so the caller never reads an old count.
    if (written)
        *written = 0;
    const QString shownFolder = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    if (fileio::exists(folder) && !fileio::isDirectory(folder)) {
        *error = QCoreApplication::translate("Export", "Could not write into \"%1\": it is not a "
                                                       "folder.")
                         .arg(shownFolder);
        return ExportOutcome::Failed;
    }
    DiaryExtract extract;
    const ExportOutcome read = readForExport(request, &extract, error);
    if (read != ExportOutcome::Done)
        return read;
    // The folder is made only after the diary has been read, so a failed read leaves no new folder
    // behind.
    if (!fileio::isDirectory(folder) && !fileio::makePath(folder, error))
        return ExportOutcome::Failed;
    const QDir into(folder);
    for (const ExportYear &year : extract.years) {
        for (const ExportDay &day : year.days) {
            const QString path = into.filePath(day.date.toString(Qt::ISODate)
                                               + QStringLiteral(".md"));
            if (!writeNote(request.folder, path, dayNoteText(day), error))
                return ExportOutcome::Failed;
            // Counted after the write, so on failure the number is that of the notes really
            // written.
            if (written)
                ++*written;
        }
    }
    if (extract.hasJumble) {
        // Unlike a day's text the jumble is not trimmed; it only gets a final LF when it lacks
        // one, and an empty jumble stays empty.
        QString jumble = withLfLineEnds(extract.jumble);
        if (!jumble.isEmpty() && !jumble.endsWith(QLatin1Char('\n')))
            jumble += QLatin1Char('\n');
        if (!writeNote(request.folder, into.filePath(QStringLiteral("jumble.md")),
                       jumble.toUtf8(), error))
            return ExportOutcome::Failed;
        if (written)
            ++*written;
    }
    return ExportOutcome::Done;
}
