#pragma once

#include "file_io.h"

#include <QString>

#include <optional>

// The text of the diary file the program read or wrote last. A change of day
// saves, scans and loads the same year file; keeping its text spares reading
// and decoding it again for each step. The text is handed out only while the
// file on disk still has the identity it had when the text was read or
// written (fileio::FileIdentity), so a change by any other program, even one
// that keeps the size, makes the next read go to the disk. Files on a file
// system that keeps times in whole seconds are not kept: there such a change
// could go unseen.
namespace filecache {

std::optional<QString> textOf(const QString &path);

// An identity that is not valid forgets the entry instead.
void remember(const QString &path, const fileio::FileIdentity &identity, QString text);

// Lets go of the kept text. A caller that holds a copy of it then holds the
// only one, and can change it in place instead of copying megabytes.
void forget();

// Every function may be called from any thread.

} // namespace filecache
