#include "diary_store.h"

#include "clock.h"
#include "day_text.h"
#include "diary_state.h"
#include "diary_text.h"
#include "file_io.h"
#include "markers.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString separatorFor(const QString &dbFolder)
{
    return dbFolder.isEmpty() ? QString() : QStringLiteral("/");
}

// Scratch files live beside the file they replace, so the final rename
// never crosses file systems.
QString scratchBeside(const QString &path, const QString &scratchName)
{
    const QString folder = QFileInfo(path).path();
    return folder == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
            ? scratchName
            : folder + QLatin1Char('/') + scratchName;
}

} // namespace

QString getFolderSeparator()
{
    return separatorFor(diaryState().dbFolder);
}

QString filenameIn(const QString &dbFolder, int year, const QString &fnType, const QDateTime &now)
{
    const QString prefix = dbFolder + separatorFor(dbFolder);
    const QString yearText = QString::number(year);
    if (fnType == QLatin1String("standard"))
        return prefix + QStringLiteral("db") + yearText + QStringLiteral(".txt");
    if (fnType == QLatin1String("backup"))
        return prefix + backupDir + QStringLiteral("db") + yearText + QLatin1Char('_')
                + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".bak");
    if (fnType == QLatin1String("tmp1"))
        return prefix + QStringLiteral("tmp1.db");
    if (fnType == QLatin1String("tmp2"))
        return prefix + QStringLiteral("tmp2.db");
    if (fnType == QLatin1String("datefix"))
        return prefix + QStringLiteral("dateFixTmp.db");
    if (fnType == QLatin1String("jumble"))
        return prefix + QStringLiteral("jumble.txt");
    return prefix + QStringLiteral("db") + yearText;
}

QString getFilename(int year, const QString &fnType)
{
    return filenameIn(diaryState().dbFolder, year, fnType, currentDateTime());
}

bool checkDatabaseFile(const QString &filename, int dbYear, QString *error)
{
    if (fileio::exists(filename))
        return true;
    const QString folder = QFileInfo(filename).path();
    if (!fileio::makePath(folder, error))
        return false;
    const QByteArray content =
            dbYear > 0 ? encodeDiaryFile(newYearFileText(dbYear)) : QByteArray();
    return fileio::replaceFile(filename, scratchBeside(filename, QStringLiteral("tmp1.db")),
                               content, error);
}

bool createBackup(QString *error)
{
    const DiaryState &state = diaryState();
    if (!fileio::makePath(state.dbFolder + getFolderSeparator() + backupDir, error))
        return false;
    const int year = currentDate().year();
    const QString source = getFilename(year, QStringLiteral("standard"));
    if (!fileio::exists(source))
        return true;
    return fileio::copyFile(source, getFilename(year, QStringLiteral("backup")),
                            getFilename(0, QStringLiteral("tmp1")), error);
}

bool readDiaryFile(const QString &path, QString *text, QString *error)
{
    QByteArray bytes;
    if (!fileio::readAll(path, &bytes, error))
        return false;
    QString reason;
    if (!decodeDiaryFile(bytes, text, &reason)) {
        *error = QStringLiteral("Could not read \"%1\": %2. The file is left as it is.")
                         .arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

bool writeDiaryFile(const QString &path, const QString &text, const QString &scratchPath,
                    QString *error)
{
    return fileio::replaceFile(path, scratchPath, encodeDiaryFile(text), error);
}

bool loadDay(const QString &dbFolder, QDate date, QString *text, QString *error)
{
    const QDateTime now = currentDateTime();
    const QString path = filenameIn(dbFolder, date.year(), QStringLiteral("standard"), now);
    QString file;
    if (!checkDatabaseFile(path, date.year(), error) || !readDiaryFile(path, &file, error))
        return false;
    DayText day = findDayText(file, dateMarker(date));
    if (day.found) {
        *text = std::move(day.text);
        return true;
    }
    if (!writeDiaryFile(path, insertMarkerInOrder(file, date),
                        filenameIn(dbFolder, 0, QStringLiteral("datefix"), now), error))
        return false;
    *text = lineEnding;
    return true;
}

bool saveDay(const QString &dbFolder, QDate date, const QString &flag, const QString &content,
             QString *error)
{
    const QDateTime now = currentDateTime();
    const QString path = filenameIn(dbFolder, date.year(), QStringLiteral("standard"), now);
    QString file;
    if (!checkDatabaseFile(path, date.year(), error) || !readDiaryFile(path, &file, error))
        return false;
    return writeDiaryFile(path, replaceDayText(file, date, flag, content),
                          filenameIn(dbFolder, 0, QStringLiteral("tmp1"), now), error);
}

bool loadWholeFile(const QString &path, int dbYear, QString *text, QString *error)
{
    return checkDatabaseFile(path, dbYear, error) && readDiaryFile(path, text, error);
}

bool saveWholeFile(const QString &path, int dbYear, const QString &content, QString *error)
{
    return checkDatabaseFile(path, dbYear, error)
            && writeDiaryFile(path, wholeFileText(content),
                              scratchBeside(path, QStringLiteral("tmp1.db")), error);
}
