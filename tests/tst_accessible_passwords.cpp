// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"
#include "main_window.h"
#include "passphrase.h"
#include "password_privacy.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// With the accessibility bridge on, as for anyone with a screen reader, the
// passphrase questions send no character typed into them over the bus:
// each character is announced as the field's mask character. What the
// bridge would be handed is seen by a handler installed before the filter,
// where the platform's bridge would be. The offscreen platform has no
// bridge to switch accessibility on, so the test switches it on where a
// bridge would, as Qt's own accessibility tests do.

namespace {

const QString secret = QStringLiteral("Xylophon9Quartz");

struct SeenEvent
{
    QPointer<QObject> object;
    bool passwordField = false;
    QAccessible::Event type;
    QString text;
};

std::vector<SeenEvent> *seen = nullptr;

void observe(QAccessibleEvent *event)
{
    if (!seen)
        return;
    SeenEvent record{event->object(), false, event->type(), QString()};
    if (auto *field = qobject_cast<QLineEdit *>(event->object()))
        record.passwordField = field->echoMode() != QLineEdit::Normal;
    if (auto *inserted = dynamic_cast<QAccessibleTextInsertEvent *>(event))
        record.text = inserted->textInserted();
    else if (auto *removed = dynamic_cast<QAccessibleTextRemoveEvent *>(event))
        record.text = removed->textRemoved();
    else if (auto *updated = dynamic_cast<QAccessibleTextUpdateEvent *>(event))
        record.text = updated->textRemoved() + u'|' + updated->textInserted();
    else if (auto *value = dynamic_cast<QAccessibleValueChangeEvent *>(event))
        record.text = value->value().toString();
    seen->push_back(record);
}

// Types the secret into every password field of the dialog, deletes its
// last character, and leaves it as Cancel does.
void typeSecretInto(QWidget *dialog)
{
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        if (field->echoMode() == QLineEdit::Normal)
            continue;
        field->setFocus();
        QTest::keyClicks(field, secret);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
}

bool encrypt(const QString &folder, const QString &passphrase)
{
    const Passphrase key{QStringView(passphrase)};
    QString error;
    return convertDiary(folder, nullptr, &key, &error) == ConversionOutcome::Done;
}

} // namespace

class TestAccessiblePasswords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedCharactersStayOffTheBus_data();
    void typedCharactersStayOffTheBus();
    void otherFieldsAreHeardInFull();
};

void TestAccessiblePasswords::initTestCase()
{
    isolateSettings();
    QAccessible::installUpdateHandler(observe);
    keepPasswordFieldsPrivate();
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccessiblePasswords::typedCharactersStayOffTheBus_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("the unlock prompt at start") << "unlock";
    QTest::newRow("Encrypt Diary") << "encryptDiary";
    QTest::newRow("Change Passphrase") << "changePassphrase";
}

void TestAccessiblePasswords::typedCharactersStayOffTheBus()
{
    QFETCH(QString, question);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "words", M16, ""})));
    if (question != QLatin1String("encryptDiary"))
        QVERIFY(encrypt(QDir::currentPath(), QStringLiteral("lock")));
    std::vector<SeenEvent> events;
    seen = &events;
    int typed = 0;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            if (question == QLatin1String("unlock")) {
                typeSecretInto(dialog);
                ++typed;
                auto *field = dialog->findChild<QLineEdit *>();
                field->selectAll();
                QTest::keyClicks(field, QStringLiteral("lock"));
            } else {
                dialog->setTextValue(QStringLiteral("lock"));
            }
            dialog->accept();
        } else if (modal->objectName() == QLatin1String("newPassphraseDialog")) {
            typeSecretInto(modal);
            ++typed;
            qobject_cast<QDialog *>(modal)->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->reject();
        }
    };
    {
        MainWindow window(diary.start, diary.clock);
        if (question != QLatin1String("unlock"))
            window.findChild<QAction *>(question)->trigger();
    }
    seen = nullptr;
    QCOMPARE(typed, 1);

    // Every character was announced, as the mask.
    QString announced;
    for (const SeenEvent &event : events) {
        if (event.passwordField && event.type == QAccessible::TextInserted)
            announced += event.text;
    }
    QVERIFY2(announced.size() >= secret.size(), qPrintable(announced));
    // And no event told any of them.
    for (const SeenEvent &event : events) {
        if (event.passwordField) {
            for (const QChar c : secret)
                QVERIFY2(!event.text.contains(c),
                         qPrintable(QStringLiteral("event %1 tells \"%2\"")
                                            .arg(int(event.type))
                                            .arg(event.text)));
        }
        QVERIFY2(!event.text.contains(secret.left(3)), qPrintable(event.text));
    }
}

// Only password fields are masked: a text field is heard as it is typed.
void TestAccessiblePasswords::otherFieldsAreHeardInFull()
{
    std::vector<SeenEvent> events;
    seen = &events;
    QLineEdit field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("plain"));
    seen = nullptr;
    QString heard;
    for (const SeenEvent &event : events) {
        if (event.object == &field && event.type == QAccessible::TextInserted)
            heard += event.text;
    }
    QCOMPARE(heard, QStringLiteral("plain"));
}

QTEST_MAIN(TestAccessiblePasswords)
#include "tst_accessible_passwords.moc"
