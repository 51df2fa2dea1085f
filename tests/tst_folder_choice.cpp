#include "folder_choice.h"
#include "folder_claim.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The DB folder's choice without a window: a chosen folder that is gone at
// start, and a folder picked while another Quillory has it open.

class TestFolderChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void goneFolderAsksUntilSettled_data();
    void goneFolderAsksUntilSettled();
    void pickedFolderOpenElsewhere_data();
    void pickedFolderOpenElsewhere();
};

void TestFolderChoice::initTestCase()
{
    isolateSettings();
}

void TestFolderChoice::goneFolderAsksUntilSettled_data()
{
    // Folders by name under the test's folder; "gone*" do not exist.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QStringList>("asked"); // the folders each question names
    const int create = QMessageBox::Yes;
    const int another = QMessageBox::Open;
    const int working = QMessageBox::Ignore;
    QTest::newRow("there, nothing asked") << "here" << QList<int>{} << QStringList{} << "here"
                                          << QStringList{};
    QTest::newRow("create it") << "gone" << QList<int>{create} << QStringList{} << "gone"
                               << QStringList{"gone"};
    QTest::newRow("working directory") << "gone" << QList<int>{working} << QStringList{} << ""
                                       << QStringList{"gone"};
    QTest::newRow("another one") << "gone" << QList<int>{another} << QStringList{"here"}
                                 << "here" << QStringList{"gone"};
    QTest::newRow("another one gone too asks about it")
            << "gone" << QList<int>{another, create} << QStringList{"gone2"} << "gone2"
            << QStringList{"gone", "gone2"};
    QTest::newRow("none picked asks again")
            << "gone" << QList<int>{another, working} << QStringList{""} << ""
            << QStringList{"gone", "gone"};
}

void TestFolderChoice::goneFolderAsksUntilSettled()
{
    QFETCH(QString, chosen);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, picks);
    QFETCH(QString, used);
    QFETCH(QStringList, asked);
    QTemporaryDir base;
    QTemporaryDir marks;
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("here")));
    const auto path = [&](const QString &name) {
        return name.isEmpty() ? QString() : base.filePath(name);
    };
    QWidget parent;
    FolderChoice choice(marks.path(), &parent);
    QStringList picked = picks;
    QWidget *pickParent = nullptr;
    choice.askForFolder = [&](QWidget *p) {
        pickParent = p;
        return picked.isEmpty() ? QString() : path(picked.takeFirst());
    };
    ModalAnswerer answerer;
    QStringList questions;
    QList<int> left = answers;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        if (left.isEmpty())
            box->reject();
        else
            box->button(QMessageBox::StandardButton(left.takeFirst()))->click();
    };

    QCOMPARE(choice.checkChosen(path(chosen)), path(used));
    QCOMPARE(questions.size(), answers.size());
    for (int i = 0; i < asked.size(); ++i)
        QVERIFY2(questions.at(i).contains(QDir::toNativeSeparators(path(asked.at(i)) + "\"")),
                 qPrintable(questions.at(i)));
    QVERIFY(picked.isEmpty());
    QCOMPARE(pickParent, picks.isEmpty() ? nullptr : &parent);
    // Asking makes nothing: only the first load makes a folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone"))));
}

void TestFolderChoice::pickedFolderOpenElsewhere_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("claimedElsewhere");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("none picked") << false << false << QString() << false;
    QTest::newRow("not open elsewhere") << true << false << QString() << true;
    QTest::newRow("open elsewhere, declined") << true << true << "Cancel" << false;
    QTest::newRow("open elsewhere, opened anyway") << true << true << "Open Anyway" << true;
}

// Choosing marks nothing: only claim(), once the folder is shown, tells
// another Quillory that this one has it open.
void TestFolderChoice::pickedFolderOpenElsewhere()
{
    QFETCH(bool, picked);
    QFETCH(bool, claimedElsewhere);
    QFETCH(QString, answer);
    QFETCH(bool, chosen);
    QTemporaryDir folder;
    QTemporaryDir marks;
    FolderClaim other(marks.path());
    if (claimedElsewhere)
        QVERIFY(other.claim(folder.path()));
    QWidget parent;
    FolderChoice choice(marks.path(), &parent);
    choice.askForFolder = [&](QWidget *) { return picked ? folder.path() : QString(); };
    ModalAnswerer answerer;
    QStringList questions;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    };

    QCOMPARE(choice.choose(), chosen ? folder.path() : QString());
    QCOMPARE(questions.size(), answer.isEmpty() ? 0 : 1);
    FolderClaim probe(marks.path());
    QCOMPARE(probe.openElsewhere(folder.path()), claimedElsewhere);
    if (!chosen || claimedElsewhere)
        return;
    choice.claim(folder.path());
    QVERIFY(probe.openElsewhere(folder.path()));
}

QTEST_MAIN(TestFolderChoice)
#include "tst_folder_choice.moc"
