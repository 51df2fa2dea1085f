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
void remember(const QString &path, const fileio::FileIdentity &identity, const QString &text);

void forget();

} // namespace filecache
