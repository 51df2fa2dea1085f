// SPDX-License-Identifier: GPL-3.0-or-later
#include "deferred_icon_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// The tool bar's overflow button asks for its icon while the window is
// built; the icon is read when it is first drawn, and must then be the one
// the style itself gives, arrows pointing the same way.
class TestDeferredIcons : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheStylesOwnIcon_data();
    void drawsTheStylesOwnIcon();
    void putInFrontOnce();
};

void TestDeferredIcons::drawsTheStylesOwnIcon_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
                                << Qt::LeftToRight;
    QTest::newRow("horizontal, right to left")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << Qt::RightToLeft;
    QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << Qt::LeftToRight;
}

void TestDeferredIcons::drawsTheStylesOwnIcon()
{
    QFETCH(int, which);
    QFETCH(Qt::LayoutDirection, direction);
    const auto icon = QStyle::StandardPixmap(which);
    DeferredIconStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption option;
    option.direction = direction;
    const QIcon deferred = style.standardIcon(icon, &option);
    const QIcon own = style.baseStyle()->standardIcon(icon, &option);
    QVERIFY(!own.isNull());
    QVERIFY(!deferred.isNull());
    for (const int size : {8, 16, 32}) {
        const QImage expected = own.pixmap(size, size).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(deferred.pixmap(size, size).toImage(), expected);
    }
    QCOMPARE(deferred.actualSize(QSize(16, 16)), own.actualSize(QSize(16, 16)));
    if (icon == QStyle::SP_ToolBarHorizontalExtensionButton) {
        // The arrows of the other direction differ, so the row above can fail.
        QStyleOption other;
        other.direction = direction == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
        QVERIFY(style.baseStyle()->standardIcon(icon, &other).pixmap(16, 16).toImage()
                != deferred.pixmap(16, 16).toImage());
    }
}

void TestDeferredIcons::putInFrontOnce()
{
    QStyle *before = QApplication::style();
    deferStandardIcons();
    auto *front = qobject_cast<DeferredIconStyle *>(QApplication::style());
    QVERIFY(front);
    QCOMPARE(front->baseStyle(), before);
    deferStandardIcons();
    QCOMPARE(QApplication::style(), front);
    // A tool bar made now gets an overflow button whose icon draws.
    QToolBar bar;
    const auto buttons = bar.findChildren<QToolButton *>();
    QVERIFY(!buttons.isEmpty());
    for (const QToolButton *button : buttons)
        QVERIFY(!button->icon().pixmap(16, 16).isNull());
}

QTEST_MAIN(TestDeferredIcons)
#include "tst_deferred_icons.moc"
