// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The program's own folders outside the DB folder: the data folder holds the
// personal word list and the recovery copies, the cache folder the marks of
// open DB folders when there is no runtime folder. Like the diary, they and
// all in them are their owner's only. Every folder and file the program
// creates there is made so (see fileio::makePath and fileio::replaceFile);
// these functions mend what an earlier version left open.
namespace ownfolders {

// QStandardPaths::AppLocalDataLocation and CacheLocation.
QString dataFolder();
QString cacheFolder();

// Takes the group's and others' permissions from folder and from every
// folder and file in it, leaving the owner's; what is private already is
// not touched, symbolic links are not followed, a missing folder is no
// failure. error names each path that could not be changed and why.
bool keepPrivate(const QString &folder, QString *error);

// Both own folders.
bool keepOwnFoldersPrivate(QString *error);

} // namespace ownfolders
