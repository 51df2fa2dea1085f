// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_unlock.h"

#include "diary_encryption.h"
#include "diary_folder.h"
#include "passphrase.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The passphrase questions are cancelled for good once the program is asked
// to end (cancelPassphraseQuestions): the window being made when a logout
// comes has nothing of the diary yet that could be lost.
bool questionsCancelled = false;

// Starts with a blank line so that it can follow the colon of a message: "a" and "b" give
// "\n\na\n\nb".
QString unopenedLines(const QStringList &lines)
{
    return QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n"));
}

// A passphrase typed into a password field, or null when the question was
// cancelled. What was typed is wiped once the key holds it.
std::shared_ptr<const Passphrase> typedPassphrase(QWidget *parent, const QString &objectName,
                                                  const QString &title, const QString &label)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    QString typed = dialog.textValue();
    // QString copies share their data until one is written to, so the dialog's field is emptied
    // before typed is wiped.
    dialog.setTextValue(QString());
    auto key = std::make_shared<const Passphrase>(QStringView(typed));
    Passphrase::wipeText(&typed);
    return key;
}

// The DiaryFolder serves only to work out the absolute path, so it gets no cache and no key.
QString folderAsShown(const QString &dbFolder)
{
    return QDir::toNativeSeparators(DiaryFolder(dbFolder, nullptr).absolutePath());
}

// Goes by length alone: 9 is weak, 10 to 15 fair, 16 and up good. The size counts UTF-16 units,
// not the bytes that the upper limit is measured in. It is advice only and does not hold back the
// OK button.
QString strengthHint(const QString &text)
{
    if (text.isEmpty())
        return QString();
    if (text.size() < 10)
        return QObject::tr("Weak: short passphrases are guessed quickly.");
    if (text.size() < 16)
        return QObject::tr("Fair: a few more words make it much stronger.");
    return QObject::tr("Good.");
}

} // namespace

// Asks again until a passphrase opens the diary; null means the question was cancelled or
// questions are off. note is empty for the first question and puts the reason in front of each
// later one.
std::shared_ptr<const Passphrase> askDiaryPassphrase(QWidget *parent, const QString &dbFolder,
                                                     std::shared_ptr<YearTextCache> texts)
{
    QString note;
    while (!questionsCancelled) {
        const std::shared_ptr<const Passphrase> key = typedPassphrase(
                parent, QStringLiteral("passphraseDialog"), QObject::tr("Quillory"),
                note + QObject::tr("The diary in \"%1\" is encrypted. Passphrase:")
                                .arg(folderAsShown(dbFolder)));
        if (!key)
            return nullptr;
        // An invalid key gets the same answer as a wrong one, without a look at the files.
        if (!key->isValid()) {
            note = QObject::tr("That passphrase does not open the diary.\n\n");
            continue;
        }
        // Every file is checked, not just up to the first that opens, because those that do not
        // open are listed below.
        const PassphraseCheck check = checkPassphrase(DiaryFolder(dbFolder, texts, Clock(), key),
                                                      FilesChecked::Every);
        if (!check.opensDiary()) {
            note = QObject::tr("That passphrase does not open the diary.\n\n");
            continue;
        }
        if (!check.unopened.isEmpty()) {
            QMessageBox unopenedNote(QMessageBox::Warning, QObject::tr("Quillory"),
                             QObject::tr("The diary is open, but not every file of it opens "
                                         "with its passphrase. These files were encrypted with "
                                         "another passphrase or are damaged; they are left as "
                                         "they are and are never written over:%1")
                                     .arg(unopenedLines(check.unopened)),
                             QMessageBox::Ok, parent);
            // cancelPassphraseQuestions finds the open windows by these names, so a name changed
            // here must change there too.
            unopenedNote.setObjectName(QStringLiteral("unopenedFilesNote"));
            unopenedNote.exec();
        }
        // The key is returned however the note was closed, even when cancelPassphraseQuestions
        // rejected it.
        return key;
    }
    return nullptr;
}

void cancelPassphraseQuestions()
{
    // Closing the open dialogs ends only the questions on screen; the flag makes later calls
    // return null at once. Nothing here sets it back.
    questionsCancelled = true;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("passphraseDialog")
            || window->objectName() == QLatin1String("currentPassphraseDialog")
            || window->objectName() == QLatin1String("newPassphraseDialog")
            || window->objectName() == QLatin1String("unopenedFilesNote")) {
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
        }
    }
}

// Asks once, without another try. Null stands for cancelled, wrong or questions off; a wrong
// passphrase has already been reported here, so the caller need not tell the user again.
std::shared_ptr<const Passphrase> askCurrentPassphrase(QWidget *parent, const QString &title,
                                                       const QString &dbFolder)
{
    if (questionsCancelled)
        return nullptr;
    const std::shared_ptr<const Passphrase> key = typedPassphrase(
            parent, QStringLiteral("currentPassphraseDialog"), title,
            QObject::tr("The diary in \"%1\" is encrypted. Current passphrase:")
                    .arg(folderAsShown(dbFolder)));
    if (!key)
        return nullptr;
    // Read apart from the window's cache: a file opened with a wrong
    // passphrase leaves nothing there.
    if (!key->isValid()
        || !checkPassphrase(DiaryFolder(dbFolder, nullptr, Clock(), key),
                            FilesChecked::UntilOneOpens)
                    .opensDiary()) {
        QMessageBox::warning(parent, title,
                             QObject::tr("That passphrase does not open the diary. Nothing was "
                                         "changed."));
        return nullptr;
    }
    return key;
}

std::shared_ptr<const Passphrase> askNewPassphrase(QWidget *parent, const QString &title,
                                                   const QString &label)
{
    if (questionsCancelled)
        return nullptr;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newPassphraseDialog"));
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout(&dialog);
    auto *warning = new QLabel(QObject::tr(
            "Every file of the diary will be encrypted with this passphrase. Nobody can recover "
            "a lost passphrase, not even with this program: without it the diary cannot be "
            "read."));
    warning->setWordWrap(true);
    form->addRow(warning);
    auto *first = new QLineEdit;
    first->setObjectName(QStringLiteral("newPassphrase"));
    first->setEchoMode(QLineEdit::Password);
    auto *second = new QLineEdit;
    second->setObjectName(QStringLiteral("newPassphraseAgain"));
    second->setEchoMode(QLineEdit::Password);
    auto *hint = new QLabel;
    form->addRow(label, first);
    form->addRow(QObject::tr("The same again:"), second);
    form->addRow(hint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    // Holds the local pointers by reference, so it must not be run after this function returns.
    const auto check = [&] {
        // The limit is in UTF-8 bytes: a letter such as "ä" takes two, so fewer of them fit.
        const bool tooLong = Passphrase(first->text()).utf8().size() > Passphrase::maxBytes;
        // The first that applies is shown: too long, then differing, then the strength. An empty
        // second field is not called different yet, though OK stays off until both match.
        hint->setText(tooLong ? QObject::tr("Too long: at most %1 bytes (as many letters of "
                                            "English).")
                                        .arg(Passphrase::maxBytes)
                        : first->text() != second->text() && !second->text().isEmpty()
                        ? QObject::tr("The two passphrases differ.")
                        : strengthHint(first->text()));
        buttons->button(QDialogButtonBox::Ok)
                ->setEnabled(!first->text().isEmpty() && !tooLong
                             && first->text() == second->text());
    };
    QObject::connect(first, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(second, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // No textChanged has come yet, so without this call OK would start enabled on two empty
    // fields.
    check();
    std::shared_ptr<const Passphrase> key;
    if (dialog.exec() == QDialog::Accepted) {
        // Either field would do, as OK is enabled only while both hold the same text.
        QString typed = first->text();
        key = std::make_shared<const Passphrase>(QStringView(typed));
        Passphrase::wipeText(&typed);
        // The caller gets null for an invalid key, just as for a cancelled dialog.
        if (!key->isValid())
            key.reset();
    }
    // Emptied after a cancel as well, and only once the key has been made from the text.
    first->clear();
    second->clear();
    return key;
}
