// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_platform.h"

#include <QString>

// Says which DB folder this program has open, so that a second program
// started on the same folder on this machine can warn before it is used
// twice. The mark is a locked file named after the folder's absolute path
// in markFolder; one left by a program that died is taken over. Marks are
// only made and believed in a folder of the user's own that nobody else may
// write to: anywhere else another user could plant one, and make the diary
// claim it is open elsewhere. Without such a folder there is no warning;
// the diary works as before.
class FolderClaim
{
public:
    explicit FolderClaim(const QString &markFolder);
    ~FolderClaim();
    FolderClaim(const FolderClaim &) = delete;
    FolderClaim &operator=(const FolderClaim &) = delete;

    // Marks dbFolder as open here (releasing the folder marked before).
    // False when another running program has it open; it is marked anyway,
    // with the other program's mark left in place.
    bool claim(const QString &dbFolder);
    // Whether another running program has dbFolder open; marks nothing.
    bool openElsewhere(const QString &dbFolder) const;

    // Where the marks are kept by default: markFolderIn() the user's
    // runtime folder and the program's cache folder.
    static QString defaultMarkFolder();
    // runtimeFolder + "/quillory"; without a runtime folder (Qt gives none
    // when XDG_RUNTIME_DIR is unset and its fallback in the shared temporary
    // folder is not the user's), cacheFolder + "/open-folders".
    static QString markFolderIn(const QString &runtimeFolder, const QString &cacheFolder);

private:
    QString markOf(const QString &dbFolder) const;
    bool markFolderIsPrivate() const;

    static fileplatform::Handle lockMark(const QString &name, bool *heldElsewhere);
    void release();

    QString markFolder;
    // The mark held, and its name; noHandle while none is.
    fileplatform::Handle markHandle = fileplatform::noHandle;
    QString markName;
};
