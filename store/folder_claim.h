#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Says which DB folder this program has open, so that a second program
// started on the same folder on this machine can warn before it is used
// twice. The mark is a lock file named after the folder's absolute path in
// markFolder; one left by a program that died is taken over.
class FolderClaim
{
public:
    explicit FolderClaim(const QString &markFolder);
    ~FolderClaim();

    // Marks dbFolder as open here (releasing the folder marked before).
    // False when another running program has it open; it is marked anyway,
    // with the other program's mark left in place.
    bool claim(const QString &dbFolder);
    // Whether another running program has dbFolder open; marks nothing.
    bool openElsewhere(const QString &dbFolder) const;

    // Where the marks are kept by default: the user's runtime folder.
    static QString defaultMarkFolder();

private:
    QString markOf(const QString &dbFolder) const;

    QString markFolder;
    std::unique_ptr<QLockFile> mark;
};
