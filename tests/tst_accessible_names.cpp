// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"
#include "markers.h"
#include "statistics_view.h"
#include "test_files.h"
#include "window_test_support.h"
#include "year_heatmap.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// Every control a person can act on in the window, its panels, the find bar
// and each of its dialogs tells a screen reader what it is and what it is
// called: a role other than none or a bare client area, and a name (for a
// text field its label counts, which the accessible interface gives as its
// name).

namespace {

QString describeWidget(const QWidget *widget, QAccessibleInterface *face)
{
    QStringList path;
    for (const QWidget *at = widget; at && !at->isWindow(); at = at->parentWidget()) {
        if (!at->objectName().isEmpty()) {
            path.prepend(at->objectName());
            break;
        }
    }
    return QStringLiteral("%1 \"%2\" (in %3): role %4, name \"%5\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()), path.join(u'/'),
                 widget->window()->windowTitle())
            .arg(face ? int(face->role()) : -1)
            .arg(face ? face->text(QAccessible::Name) : QString());
}

// What a person can act on: a shown, enabled widget that takes the focus by
// Tab or a click, or a button. A widget that hands its focus on to the one
// it is part of (the line inside a date field) is that one's part: the
// outer widget is the control.
bool isActionable(const QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    const QWidget *proxy = widget->focusProxy();
    if (proxy && proxy->isAncestorOf(widget))
        return false;
    return (widget->focusPolicy() & (Qt::TabFocus | Qt::ClickFocus))
            || qobject_cast<const QAbstractButton *>(widget);
}

// Every actionable control in root (a window) that has no role or no name.
QStringList unnamedControls(QWidget *root)
{
    QStringList unnamed;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget != root && !isActionable(widget))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        const bool hasRole = face && face->role() != QAccessible::NoRole
                && face->role() != QAccessible::Client;
        const bool hasName = face && !face->text(QAccessible::Name).trimmed().isEmpty();
        if (!hasRole || !hasName)
            unnamed << describeWidget(widget, face);
    }
    return unnamed;
}

int actionableCount(QWidget *root)
{
    int count = 0;
    for (QWidget *widget : root->findChildren<QWidget *>())
        count += isActionable(widget) ? 1 : 0;
    return count;
}

// What a screen reader is told has the focus, as the platform's bridge
// would be handed it.
QStringList *focusedNames = nullptr;

void observe(QAccessibleEvent *event)
{
    if (focusedNames && event->type() == QAccessible::Focus)
        if (QAccessibleInterface *face = event->accessibleInterface())
            *focusedNames << face->text(QAccessible::Name);
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void cleanup() { clearSettings(); }

    void mainWindowWithPanels();
    void dialogs_data();
    void dialogs();
    void heatmapSaysTheCurrentDay();
};

void TestAccessibleNames::mainWindowWithPanels()
{
    DiaryFixture fixture;
    fixture.start.undoneTrackerFlag = true;
    MainWindow window(fixture.start, fixture.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &entry : {QStringLiteral("Search &Diary…"), QStringLiteral("On This &Day"),
                                 QStringLiteral("T&ags"), QStringLiteral("&Find…")}) {
        QAction *action = findAction(window, entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();
    }
    for (const char *name : {"searchPanel", "onThisDayPanel", "tagsPanel"}) {
        auto *panel = window.findChild<QDockWidget *>(QLatin1String(name));
        QVERIFY2(panel && panel->isVisible(), name);
    }
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("findBar"))->isVisible());
    // The walk must have met the panels' and the find bar's controls.
    QVERIFY(actionableCount(&window) > 20);

    QStringList unnamed = unnamedControls(&window);
    // The menus' entries, which a menu reader says by their text.
    for (QAction *menu : window.menuBar()->actions()) {
        QVERIFY(menu->menu());
        for (QAction *entry : menu->menu()->actions()) {
            if (!entry->isSeparator() && entry->text().remove(u'&').trimmed().isEmpty())
                unnamed << QStringLiteral("an entry of %1").arg(menu->text());
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(u'\n' + unnamed.join(u'\n')));
}

void TestAccessibleNames::dialogs_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::newRow("about") << QStringLiteral("&About Quillory") << QStringLiteral("About Quillory");
    QTest::newRow("keys") << QStringLiteral("&Keyboard Shortcuts")
                          << QStringLiteral("Keyboard Shortcuts");
    QTest::newRow("export") << QStringLiteral("&Export…") << QStringLiteral("Export");
    QTest::newRow("day template") << QStringLiteral("Da&y Template…") << QStringLiteral("Day Template");
    QTest::newRow("statistics") << QStringLiteral("Stat&istics…") << QStringLiteral("Statistics");
    QTest::newRow("import") << QStringLiteral("I&mport…") << QStringLiteral("Import");
    QTest::newRow("calendar") << QStringLiteral("Select &date") << QStringLiteral("Select Date");
}

void TestAccessibleNames::dialogs()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    DiaryFixture fixture;
    MainWindow window(fixture.start, fixture.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *action = findAction(window, entry);
    QVERIFY2(action, qPrintable(entry));

    QStringList unnamed;
    QString seenTitle;
    int seenControls = 0;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        // Once it is on the screen with its controls.
        if (!seenTitle.isEmpty() || !modal->isVisible() || actionableCount(modal) == 0)
            return;
        seenTitle = modal->windowTitle();
        seenControls = actionableCount(modal);
        unnamed = unnamedControls(modal);
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    };
    action->trigger();
    // The statistics view is not modal: it is open now.
    if (auto *view = window.findChild<StatisticsView *>()) {
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTRY_VERIFY(!view->isCounting());
        seenTitle = view->windowTitle();
        seenControls = actionableCount(view);
        unnamed = unnamedControls(view);
        view->close();
    }
    QTRY_COMPARE(seenTitle, title);
    QVERIFY(seenControls > 0);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u'\n' + unnamed.join(u'\n')));
}

// The heatmap is a list of the year's days for a screen reader, the day the
// arrow keys stand on focused and named as its tool tip reads; the keys
// start on the day the window shows.
void TestAccessibleNames::heatmapSaysTheCurrentDay()
{
    DiaryFixture fixture;
    QVERIFY(writeDiaryText(fixture.path("db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 15)), "three words here",
                                  dateMarker(QDate(2024, 1, 22)) + notDoneMarker, "two words"})));
    MainWindow window(fixture.start, fixture.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList focused;
    focusedNames = &focused;
    const auto stopObserving = qScopeGuard([] { focusedNames = nullptr; });
    // The offscreen platform has no bridge to switch accessibility on; the
    // test does, as Qt's own accessibility tests do.
    QAccessible::installUpdateHandler(observe);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    const auto switchOff = qScopeGuard([] {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    });
    QVERIFY(QAccessible::isActive());

    findAction(window, QStringLiteral("Stat&istics…"))->trigger();
    auto *view = window.findChild<StatisticsView *>();
    QVERIFY(view && QTest::qWaitForWindowExposed(view));
    QTRY_VERIFY(!view->isCounting());
    auto *heatmap = view->findChild<YearHeatmap *>(QStringLiteral("yearHeatmap"));
    QCOMPARE(heatmap->currentDate(), QDate(2024, 1, 15));
    const auto spoken = [heatmap](QDate day) {
        return heatmap->describe(day).replace(u'\n', QStringLiteral(", "));
    };
    QVERIFY(spoken(QDate(2024, 1, 22)).endsWith(QStringLiteral("2 words, Undone")));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(heatmap);
    QCOMPARE(face->role(), QAccessible::List);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Words written per day"));
    QCOMPARE(face->childCount(), 366);
    QAccessibleInterface *day = face->child(14);
    QCOMPARE(day->role(), QAccessible::ListItem);
    QCOMPARE(day->text(QAccessible::Name), spoken(QDate(2024, 1, 15)));
    QCOMPARE(face->indexOfChild(day), 14);
    QCOMPARE(day->parent(), face);

    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    heatmap->setFocus();
    QTRY_VERIFY(heatmap->hasFocus());
    // The heatmap's own focus first, then its day.
    QTRY_COMPARE(focused.value(focused.size() - 1), spoken(QDate(2024, 1, 15)));
    QVERIFY(face->child(14)->state().focused);
    QTest::keyClick(heatmap, Qt::Key_Right);
    QCOMPARE(focused.last(), spoken(QDate(2024, 1, 22)));
    QCOMPARE(face->focusChild()->text(QAccessible::Name), spoken(QDate(2024, 1, 22)));
    QVERIFY(!face->child(14)->state().focused);
    QTest::keyClick(heatmap, Qt::Key_Down);
    QCOMPARE(focused.last(), spoken(QDate(2024, 1, 23)));

    // A year without the shown day starts on its first day.
    view->findChild<QPushButton *>(QStringLiteral("previousYear"))->click();
    QTRY_VERIFY(!view->isCounting());
    QCOMPARE(heatmap->year(), 2023);
    QCOMPARE(heatmap->currentDate(), QDate(2023, 1, 1));
    QCOMPARE(face->childCount(), 365);
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
