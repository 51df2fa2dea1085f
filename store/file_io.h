#pragma once

#include <QByteArray>
#include <QString>

// Every file-system step the diary takes goes through these functions. Each
// one is checked, and a failure comes back as a text that names the file and
// the system's reason. Replacing a file never leaves a half-written file: the
// new content is written under a scratch name, flushed to disk and then
// renamed over the old file in one step.
namespace fileio {

bool exists(const QString &path);
bool isDirectory(const QString &path);

// Creates the folder and its missing parents.
bool makePath(const QString &folder, QString *error);

bool readAll(const QString &path, QByteArray *data, QString *error);

// Writes data to scratchPath, flushes it, gives it the old file's owner and
// permissions and renames it over path. A write-protected path is refused.
// On failure path is untouched and the scratch file is gone.
bool replaceFile(const QString &path, const QString &scratchPath, const QByteArray &data,
                 QString *error);

// Copies source byte for byte to target the same way, with the source's
// owner and permissions when target is new.
bool copyFile(const QString &source, const QString &target, const QString &scratchPath,
              QString *error);

bool removeFile(const QString &path, QString *error);

// Test seam: the steps are counted from 1 since the last resetFaults().
enum class FaultMode { Once, Persistent, ShortWrite, Crash };
void injectFault(int step, int error, FaultMode mode = FaultMode::Once);
void resetFaults();
int stepsTaken();

} // namespace fileio
