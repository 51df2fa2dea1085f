// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"
#include "diary_state.h"

#include <QDate>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class MainWindow;
class QAction;
class QFileDialog;

// A fresh diary for one window test: an empty temporary folder as working
// directory, a clock that stands at 09:30 on a given day, and an isolated,
// empty settings store. start and clock are what a window of the test
// begins with; tests change start before they build the window.
class DiaryFixture
{
public:
    explicit DiaryFixture(QDate today = QDate(2024, 1, 15));
    ~DiaryFixture();

    DiaryState start;
    Clock clock;

    QString path(const QString &name) const;
    bool isValid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
    QString previousDirectory;
};

// Call once from initTestCase(): keeps the tests away from the user's
// settings, and installs the guard against unexpected dialogs: a modal
// dialog that stays open while no ModalAnswerer lives fails the running test
// with the dialog's text and is closed, so the test neither hangs nor passes.
void isolateSettings();
void clearSettings();

// Answers every modal dialog that opens while it lives, the way qtbase's
// dialog tests do: a timer finds QApplication::activeModalWidget(). Message
// boxes are answered with the given button and their texts are recorded.
// Stands in for the desktop's file manager while it lives: an xdg-open
// first on PATH that records what it was asked to open and ends with the
// given exit status (3: xdg-open's "no tool found").
class FakeFileManager
{
public:
    explicit FakeFileManager(int exitStatus = 0);
    ~FakeFileManager();
    // The folders it was asked to open, as local paths, in order.
    QStringList opened() const;

private:
    QTemporaryDir bin;
    QByteArray path;
};

class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~ModalAnswerer() override;

    QStringList texts;
    QStringList titles;
    // When set, called with any modal widget instead of the default answer.
    std::function<void(QWidget *)> handler;

private:
    void answer();
    QMessageBox::StandardButton button;
};

// Puts path into a file dialog as a user types it: its folder shown, its
// name in the name field. selectFile() alone leaves the field as it is while
// the field has the focus, which depends on timing.
void typeIntoFileDialog(QFileDialog *dialog, const QString &path);

QAction *findAction(const MainWindow &window, const QString &text);
// "*" while the shown text holds unsaved changes, else empty.
QString unsavedMarkerOf(const MainWindow &window);
// Types at the cursor, which stands at the start of a freshly shown text.
void typeInto(MainWindow &window, const QString &text);
void chooseDate(MainWindow &window, QDate date);
// Raw view marks the day: the line it highlights, and the line the cursor
// stands at the start of, with nothing selected ("<selection>" otherwise).
QString highlightedLine(const MainWindow &window);
QString lineAtCursor(const MainWindow &window);
