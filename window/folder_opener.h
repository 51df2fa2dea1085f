// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// Shows folder in the desktop's file manager. When none can show it (no
// file manager installed, none set for folders), a message says so, then or
// as soon as the opener reports it, instead of the button doing nothing.
void openFolderInFileManager(const QString &folder, QWidget *parent);
