#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Where the diary's files live and how they are read and written. Every
// function that touches the disk returns false on failure and sets error to
// a text for the user that names the file and the reason; the files on disk
// then stay as they were.

// "/" when a DB folder is chosen, "" when the working directory is used.
QString getFolderSeparator();

// fnType: "standard", "backup", "tmp1", "tmp2", "datefix", "jumble"; the DB
// folder and clock come from the diary state.
QString getFilename(int year, const QString &fnType);
QString filenameIn(const QString &dbFolder, int year, const QString &fnType, const QDateTime &now);

// Creates a missing year file with every day's marker (dbYear > 0), or an
// empty file of zero bytes (the jumble, dbYear <= 0). An existing path is
// left alone.
bool checkDatabaseFile(const QString &filename, int dbYear, QString *error);

// Copies this year's file into the backup folder under a time-stamped name.
bool createBackup(QString *error);

bool readDiaryFile(const QString &path, QString *text, QString *error);
bool writeDiaryFile(const QString &path, const QString &text, const QString &scratchPath,
                    QString *error);

// The day's text, creating the year file and inserting a missing marker on
// the way. A day whose marker had to be inserted is empty: "\r\n".
bool loadDay(const QString &dbFolder, QDate date, QString *text, QString *error);
bool saveDay(const QString &dbFolder, QDate date, const QString &flag, const QString &content,
             QString *error);

// Raw view and the jumble: the whole file, created when missing.
bool loadWholeFile(const QString &path, int dbYear, QString *text, QString *error);
bool saveWholeFile(const QString &path, int dbYear, const QString &content, QString *error);
