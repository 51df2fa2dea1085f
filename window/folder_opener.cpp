// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

void reportNoFileManager(const QString &folder, QWidget *parent)
{
    QMessageBox::warning(parent, QObject::tr("Quillory"),
                         QObject::tr("No file manager could open \"%1\".")
                                 .arg(QDir::toNativeSeparators(folder)));
}

} // namespace

void openFolderInFileManager(const QString &folder, QWidget *parent)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt hands a folder to xdg-open and reports success once it has
    // started, even when xdg-open then finds nothing to show folders with:
    // its exit status says so, and the message waits for it. A file manager
    // that xdg-open runs in the foreground is never waited for.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        reportNoFileManager(folder, parent);
        return;
    }
    auto *process = new QProcess;
    QPointer<QWidget> asker(parent);
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder, asker](int status, QProcess::ExitStatus how) {
                         process->deleteLater();
                         if (how != QProcess::NormalExit || status != 0)
                             reportNoFileManager(folder, asker);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, folder, asker](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         reportNoFileManager(folder, asker);
                     });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(opener, {QUrl::fromLocalFile(folder).toString()});
#else
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        reportNoFileManager(folder, parent);
#endif
}
