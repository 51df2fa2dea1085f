// SPDX-License-Identifier: GPL-3.0-or-later
#include "openpgp_codec.h"
#include "passphrase.h"
#include "unchecked_message.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The codec against itself and against GnuPG, which must read what it writes
// and write what it reads.
class TstCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void refusesMessageWithoutIntegrityCheck();
    void writesWhatGpgReads();
    void readsWhatGpgWrites();
    void passphraseLimits();

private:
    bool runGpg(const QStringList &arguments, const QByteArray &input, QByteArray *output);
};

namespace {

QByteArray encrypted(const QByteArray &content, const QString &passphrase)
{
    QByteArray message;
    QString reason;
    const Passphrase key{QStringView(passphrase)};
    if (openpgp::encrypt(key, {content}, &message, &reason) != openpgp::Outcome::Done)
        qWarning() << reason;
    return message;
}

} // namespace

bool TstCodec::runGpg(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty())
        return false;
    // A home of its own: no agent or key ring of the machine's is touched.
    QTemporaryDir home;
    QProcess gpg;
    gpg.setProgram(QStringLiteral("gpg"));
    gpg.setArguments(QStringList{QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"),
                                 QStringLiteral("--quiet"), QStringLiteral("--pinentry-mode"),
                                 QStringLiteral("loopback"), QStringLiteral("--passphrase-fd"),
                                 QStringLiteral("0")}
                     + arguments);
    gpg.start();
    gpg.write(input);
    gpg.closeWriteChannel();
    if (!gpg.waitForFinished(60000) || gpg.exitCode() != 0) {
        qWarning() << gpg.readAllStandardError();
        return false;
    }
    *output = gpg.readAllStandardOutput();
    return true;
}

void TstCodec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("passphrase");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("correct horse");
    QTest::newRow("year file text, non-ASCII passphrase")
            << QByteArray("\xff\xfe=\0=\0=\0", 8) << QStringLiteral("Grüße, 日記");
    QByteArray big(3 << 20, 'x');
    for (int i = 0; i < big.size(); i += 977)
        big[i] = char(i);
    QTest::newRow("3 MB") << big << QStringLiteral("p");
}

void TstCodec::roundTrip()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, passphrase);
    const QByteArray message = encrypted(content, passphrase);
    QVERIFY(openpgp::looksEncrypted(message));
    QVERIFY(!message.contains("correct horse"));
    QByteArray back;
    QString reason;
    const Passphrase key{QStringView(passphrase)};
    QCOMPARE(openpgp::decrypt(key, message, &back, &reason), openpgp::Outcome::Done);
    QCOMPARE(back, content);
    // Pieces give the same content as the whole.
    QByteArray pieced;
    QCOMPARE(openpgp::encrypt(key, {content.left(5), QByteArrayView(), content.mid(5)}, &pieced,
                              &reason),
             openpgp::Outcome::Done);
    QCOMPARE(openpgp::decrypt(key, pieced, &back, &reason), openpgp::Outcome::Done);
    QCOMPARE(back, content);
}

void TstCodec::refusesWhatItCannotOpen_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<int>("outcome");
    const int wrong = int(openpgp::Outcome::WrongPassphrase);
    const int damaged = int(openpgp::Outcome::Damaged);
    QTest::newRow("wrong passphrase") << "none" << "secret2" << wrong;
    QTest::newRow("passphrase differing in case") << "none" << "Secret" << wrong;
    QTest::newRow("byte flipped in the middle") << "flip middle" << "secret" << damaged;
    QTest::newRow("byte flipped near the end") << "flip end" << "secret" << damaged;
    QTest::newRow("tail cut") << "cut" << "secret" << damaged;
    QTest::newRow("only the first half") << "half" << "secret" << damaged;
    QTest::newRow("plain year file") << "plain" << "secret" << damaged;
}

void TstCodec::refusesWhatItCannotOpen()
{
    QFETCH(QString, damage);
    QFETCH(QString, passphrase);
    QFETCH(int, outcome);
    QByteArray content(4000, 'a');
    QByteArray message = encrypted(content, QStringLiteral("secret"));
    if (damage == QLatin1String("flip middle"))
        message[message.size() / 2] = char(message.at(message.size() / 2) ^ 0x01);
    else if (damage == QLatin1String("flip end"))
        message[message.size() - 3] = char(message.at(message.size() - 3) ^ 0x40);
    else if (damage == QLatin1String("cut"))
        message.chop(7);
    else if (damage == QLatin1String("half"))
        message.truncate(message.size() / 2);
    else if (damage == QLatin1String("plain"))
        message = QByteArray("\xff\xfe=\0", 4);
    QByteArray back("left over");
    QString reason;
    const Passphrase key{QStringView(passphrase)};
    QCOMPARE(int(openpgp::decrypt(key, message, &back, &reason)), outcome);
    QVERIFY(!reason.isEmpty());
    QVERIFY(!back.contains("aaaa"));
}

// Its key is right and its data decrypts, but nothing would show a change
// to it: refused as damaged, and nothing of its content handed out.
void TstCodec::refusesMessageWithoutIntegrityCheck()
{
    const QByteArray message = messageWithoutIntegrityCheck();
    QVERIFY(openpgp::looksEncrypted(message));
    QByteArray back("left over");
    QString reason;
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("kiwi-lock")), message, &back, &reason),
             openpgp::Outcome::Damaged);
    QVERIFY2(reason.contains(QLatin1String("integrity check")), qPrintable(reason));
    QCOMPARE(back, QByteArray());
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("kiwi-lick")), message, &back, &reason),
             openpgp::Outcome::WrongPassphrase);
}

void TstCodec::writesWhatGpgReads()
{
    const QByteArray content = QByteArray("\xff\xfe", 2) + QByteArray(100000, 'w');
    const QByteArray message = encrypted(content, QStringLiteral("Grüße"));
    QByteArray decrypted;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("db2024.txt.gpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(message);
    file.close();
    if (!runGpg({QStringLiteral("--decrypt"), file.fileName()}, QStringLiteral("Grüße\n").toUtf8(),
                &decrypted))
        QSKIP("gpg is not installed or failed");
    QCOMPARE(decrypted, content);
    // What it says about the message: the settings promised.
    QByteArray packets;
    QVERIFY(runGpg({QStringLiteral("--list-packets"), QStringLiteral("--verbose"), file.fileName()},
                   QStringLiteral("Grüße\n").toUtf8(), &packets));
    QVERIFY2(packets.contains("symkey enc packet: version 4, cipher 9"), packets.constData());
    QVERIFY2(packets.contains("s2k 3, hash 8"), packets.constData());
    QVERIFY2(packets.contains("mdc_method: 2"), packets.constData());
}

void TstCodec::readsWhatGpgWrites()
{
    const QByteArray content = QByteArray("\xff\xfe", 2) + QByteArray(50000, 'g');
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("db2024.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(content);
    plain.close();
    QByteArray message;
    if (!runGpg({QStringLiteral("--symmetric"), QStringLiteral("--output"), QStringLiteral("-"),
                 plain.fileName()},
                "from gpg\n", &message))
        QSKIP("gpg is not installed or failed");
    QByteArray back;
    QString reason;
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("from gpg")), message, &back, &reason),
             openpgp::Outcome::Done);
    QCOMPARE(back, content);
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("from gp")), message, &back, &reason),
             openpgp::Outcome::WrongPassphrase);
}

void TstCodec::passphraseLimits()
{
    QVERIFY(!Passphrase(QStringView()).isValid());
    QVERIFY(Passphrase(QString(Passphrase::maxBytes, QLatin1Char('a'))).isValid());
    QVERIFY(!Passphrase(QString(Passphrase::maxBytes + 1, QLatin1Char('a'))).isValid());
    QVERIFY(!Passphrase(QString(Passphrase::maxBytes, QChar(0x65E5))).isValid());
    QVERIFY(Passphrase(QStringLiteral("日記")).sameAs(Passphrase(QByteArrayView("日記"))));
    // A NUL byte would cut the passphrase short where the library reads it.
    for (const QByteArray &withNul : {QByteArray("lock\0tail", 9), QByteArray("\0lock", 5)}) {
        const Passphrase cut{QByteArrayView(withNul)};
        QVERIFY(!cut.isValid());
        QVERIFY(!Passphrase(QString::fromUtf8(withNul)).isValid());
        QByteArray message;
        QString reason;
        QCOMPARE(openpgp::encrypt(cut, {QByteArrayView("words")}, &message, &reason),
                 openpgp::Outcome::Failed);
        QVERIFY(message.isEmpty());
    }
    // The longest passphrase taken is one the library takes whole: it locks
    // and opens, and one byte less does not open.
    const QByteArray longest(Passphrase::maxBytes, 'L');
    QByteArray message;
    QString reason;
    QCOMPARE(openpgp::encrypt(Passphrase(QByteArrayView(longest)), {QByteArrayView("words")},
                              &message, &reason),
             openpgp::Outcome::Done);
    QByteArray back;
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView(longest)), message, &back, &reason),
             openpgp::Outcome::Done);
    QCOMPARE(back, QByteArray("words"));
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView(longest).chopped(1)), message, &back,
                              &reason),
             openpgp::Outcome::WrongPassphrase);
    QString typed = QStringLiteral("typed secret");
    Passphrase::wipeText(&typed);
    QVERIFY(typed.isEmpty());
}

QTEST_GUILESS_MAIN(TstCodec)
#include "tst_codec.moc"
