// SPDX-License-Identifier: GPL-3.0-or-later
#include "help_dialogs.h"

#include "focus_ring_style.h"
#include "folder_opener.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds the list of keys, the two help dialogs and the step that opens the diary's folder. The
// rows of keyTable() become the shortcuts table, with keysText() writing out each row's keys. The
// About dialog only reports through its result code that the folder was asked for, and showAbout()
// opens it once the dialog has closed. This free function gives the plain functions here the
// "HelpDialogs" translation context; inside the dialogs' constructors the class's own tr() hides
// it, so a text moved from one to the other is looked up under another context.
QString tr(const char *text)
{
    return QCoreApplication::translate("HelpDialogs", text);
}

QString keysText(const QList<QKeySequence> &keys)
{
    // NativeText spells keys as the platform does, so the row for the previous day may read
    // "Alt+Left, Ctrl+PgUp" on one system and use symbols on macOS.
    QStringList names;
    for (const QKeySequence &key : keys)
        names << key.toString(QKeySequence::NativeText);
    return names.join(QStringLiteral(", "));
}

} // namespace

QList<KeyHelp> keyTable()
{
    // Qt::CTRL | Qt::Key_D is already a QKeyCombination, and a bare Qt::Key_F3 converts to one, so
    // both kinds fit in one list.
    const auto keys = [](std::initializer_list<QKeyCombination> combinations) {
        QList<QKeySequence> list;
        for (QKeyCombination combination : combinations)
            list << QKeySequence(combination);
        return list;
    };
    // These rows describe the keys and bind none of them here. The texts are translated at each
    // call, so they follow the translator installed at that time.
    return {
        {keys({Qt::CTRL | Qt::Key_D}), tr("Pick the day in a calendar")},
        {keys({Qt::ALT | Qt::Key_Left, Qt::CTRL | Qt::Key_PageUp}),
         tr("Previous day (the day shown is saved first)")},
        {keys({Qt::ALT | Qt::Key_Right, Qt::CTRL | Qt::Key_PageDown}),
         tr("Next day (the day shown is saved first)")},
        {keys({Qt::CTRL | Qt::Key_T}), tr("Go to today")},
        {keys({Qt::CTRL | Qt::Key_S}), tr("Save")},
        {keys({Qt::CTRL | Qt::Key_R}), tr("Raw view: the whole year file, and back")},
        {keys({Qt::CTRL | Qt::Key_O}), tr("Back from raw view to the day")},
        {keys({Qt::CTRL | Qt::Key_J}), tr("Jumble (notes without dates) and back, once "
                                          "switched on in Extras")},
        {keys({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}), tr("Larger text")},
        {keys({Qt::CTRL | Qt::Key_Minus}), tr("Smaller text")},
        {keys({Qt::CTRL | Qt::Key_M}), tr("Mark the day done (todo overview)")},
        {keys({Qt::CTRL | Qt::SHIFT | Qt::Key_M}), tr("Mark the day undone (todo overview)")},
        {keys({Qt::CTRL | Qt::Key_P}), tr("Previous day with undone issues (todo overview)")},
        {keys({Qt::CTRL | Qt::Key_N}), tr("Next day with undone issues (todo overview)")},
        {keys({Qt::CTRL | Qt::Key_F}), tr("Find in the shown text")},
        {keys({Qt::Key_F3}), tr("Next match of the find bar (also Enter in it)")},
        {keys({Qt::SHIFT | Qt::Key_F3}), tr("Previous match of the find bar (also Shift+Enter in it)")},
        {keys({Qt::CTRL | Qt::SHIFT | Qt::Key_F}), tr("Search every year and the jumble")},
        {keys({Qt::CTRL | Qt::SHIFT | Qt::Key_P}), tr("Print days, with a preview")},
        {keys({Qt::Key_F6}), tr("To the next area: the text, the date field, each open panel")},
        {keys({Qt::SHIFT | Qt::Key_F6}), tr("To the area before")},
        {keys({Qt::CTRL | Qt::Key_Q}), tr("Exit; asks before unsaved text is dropped")},
    };
}

AboutDialog::AboutDialog(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("About Quillory"));
    // The arg() call with several strings fills all places in one pass, so a folder name that
    // itself contains "%1" is left as it is. The label shows HTML, hence the escaping: a folder
    // named "a<b" would otherwise be read as markup. qVersion() is the Qt library running now,
    // QT_VERSION_STR the one compiled against, and the two can differ.
    auto *text = new QLabel(
            tr("<h3>Quillory %1</h3>"
               "<p>A diary with a light to-do tracker, kept in UTF-16 text files, one "
               "a year.</p>"
               "<p>Qt %2 (built with %3)</p>"
               "<p>The year files are kept in:<br><b>%4</b></p>"
               "<p>To search one with grep:<br>"
               "<code>iconv -f UTF-16 -t UTF-8 db2024.txt | grep word</code></p>"
               "<p>Licence: GPL-3.0-or-later (the GNU General Public License, "
               "version 3 or any later version).</p>")
                    .arg(QStringLiteral(QUILLORY_VERSION), QString::fromLatin1(qVersion()),
                         QStringLiteral(QT_VERSION_STR),
                         QDir::toNativeSeparators(folder).toHtmlEscaped()));
    text->setObjectName(QStringLiteral("aboutText"));
    // Lets the user copy the folder's path and the grep command with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton *open = buttons->addButton(tr("Open Folder"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("openFolder"));
    // A button with ActionRole neither accepts nor rejects the dialog, so it has to end it itself.
    // OpenFolder is 2, distinct from Rejected (0) and Accepted (1).
    connect(open, &QPushButton::clicked, this, [this] { done(OpenFolder); });
    // The Close button has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(text);
    column->addWidget(buttons);
}

KeysDialog::KeysDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Keyboard Shortcuts"));
    const QList<KeyHelp> rows = keyTable();
    auto *table = new QTableWidget(int(rows.size()), 2);
    table->setObjectName(QStringLiteral("keysTable"));
    table->setHorizontalHeaderLabels({tr("Keys"), tr("What they do")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAccessibleName(tr("Keyboard shortcuts"));
    // The keyboard reads and scrolls it row by row (the arrow keys, Page Up
    // and Page Down), the current row marked.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this on, Tab would step from cell to cell; off, it leaves the table and reaches the
    // Close button.
    table->setTabKeyNavigation(false);
    FocusRingStyle::mark(table);
    table->setWordWrap(true);
    for (int row = 0; row < rows.size(); ++row) {
        // The table takes ownership of its items, so nothing here deletes them.
        table->setItem(row, 0, new QTableWidgetItem(keysText(rows.at(row).keys)));
        table->setItem(row, 1, new QTableWidgetItem(rows.at(row).what));
    }
    // Columns come before rows because wrapped text takes its height from the column's width.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // Gives the arrow keys a row to start from, so one is marked as soon as the dialog opens.
    table->setCurrentCell(0, 0);

    auto *note = new QLabel(tr("In the date field, Enter (or leaving the field) shows the typed "
                               "day; the day left is saved. In a panel, Escape goes back to "
                               "the text (and closes Search Diary), Ctrl+Shift+F6 floats the "
                               "panel and docks it again, and Tab reaches its Float and Close "
                               "buttons."));
    note->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(table);
    column->addWidget(note);
    column->addWidget(buttons);
    resize(640, 400);
    // Puts the keyboard in the table at once, without a Tab to get there.
    table->setFocus();
}

void showAbout(const QString &folder, QWidget *parent)
{
    AboutDialog about(folder, parent);
    // exec() blocks until the dialog is closed; Close and Escape give Rejected, and nothing is
    // opened. The parent is passed on, not the dialog, because a message about a missing file
    // manager may come after this function has returned and the dialog is gone.
    if (about.exec() == AboutDialog::OpenFolder)
        openFolderInFileManager(folder, parent);
}
