// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "area_cycle.h"
#include "enhanced_text_edit.h"
#include "on_this_day_panel.h"
#include "search_panel.h"
#include "tags_panel.h"

#include <QAction>
#include <QDateEdit>

#include <memory>

// Previous and next day from the keyboard. The keys belong to the window, so
// they work wherever the focus is and outlive the menus, which are rebuilt;
// the Go menu shows the same actions.
void MainWindow::createDayKeys()
{
    const auto addDayKey = [this](const char *name, const QString &text,
                                  const QList<QKeySequence> &keys, int days) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, days] { stepDays(days); });
        return action;
    };
    previousDay = addDayKey("previousDay", tr("&Previous Day"),
                            {QKeySequence(Qt::ALT | Qt::Key_Left),
                             QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
                            -1);
    nextDay = addDayKey("nextDay", tr("&Next Day"),
                        {QKeySequence(Qt::ALT | Qt::Key_Right),
                         QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
                        +1);

    // F6 leaves the text box, where Tab types a tab, for the date field and
    // each open panel, and comes back round.
    auto areas = std::make_shared<AreaCycle>([this] {
        return QList<QWidget *>{textb, dateSel, searchPanel, onThisDay, tagsPanel};
    });
    const auto addAreaKey = [this, areas](const char *name, QKeyCombination key, bool forward) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(key));
        addAction(action);
        connect(action, &QAction::triggered, this,
                [areas, forward] { forward ? areas->next() : areas->previous(); });
    };
    addAreaKey("nextArea", Qt::Key_F6, true);
    addAreaKey("previousArea", Qt::SHIFT | Qt::Key_F6, false);
}

// The day goes through the view cycle as a day picked in the date selector
// does: the shown day is saved first, and in raw view the new day's marker is
// selected. The jumble has no day to move.
void MainWindow::stepDays(int days)
{
    const DiaryState &state = diary;
    if (state.showJumbleFlag)
        return;
    dateSel->setDate(state.prevDate.addDays(days));
    showText();
}
