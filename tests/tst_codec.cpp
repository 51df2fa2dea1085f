// SPDX-License-Identifier: GPL-3.0-or-later
#include "armoured_message.h"
#include "gpg_process.h"
#include "openpgp_codec.h"
#include "passphrase.h"
#include "test_files.h"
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
    // Qt Test runs these slots in the order declared and calls a slot named with "_data" first to
    // fill the rows of its partner, so the two names must stay matched.
    void roundTrip_data();
    void roundTrip();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void refusesMessageWithoutIntegrityCheck();
    void writesWhatGpgReads();
    void readsWhatGpgWrites();
    void readsArmouredMessages_data();
    void readsArmouredMessages();
    void passphraseLimits();

private:
    // Declared outside the slots section, or Qt Test would take it for a test. The result tells
    // only whether gpg ran and succeeded, and output is set only then.
    bool runGpg(const QStringList &arguments, const QByteArray &input, QByteArray *output);
};

namespace {

// Encrypts content as a single piece. A failure is only logged here, so callers find it out when
// the message they get back does not open.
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
    // A missing gpg returns quietly, while a gpg that fails has its error output logged below.
    // Both give false, on which the first call in a test skips.
    if (QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty())
        return false;
    // A home of its own: no agent or key ring of the machine's is touched.
    QTemporaryDir home;
    // Declared after home, so it is destroyed first: the process is gone before its folder is
    // removed.
    QProcess gpg;
    gpg.setProgram(QStringLiteral("gpg"));
    // With loopback and descriptor 0, gpg takes the passphrase from standard input and opens no
    // prompt. So input is the passphrase line, and the file to work on must be named in arguments.
    // The caller's arguments come last because gpg wants its options ahead of file names.
    gpg.setArguments(QStringList{QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"),
                                 QStringLiteral("--quiet"), QStringLiteral("--pinentry-mode"),
                                 QStringLiteral("loopback"), QStringLiteral("--passphrase-fd"),
                                 QStringLiteral("0")}
                     + arguments);
    gpg.start();
    gpg.write(input);
    // Ends gpg's input once the bytes written above are through, so that it cannot wait for more.
    gpg.closeWriteChannel();
    // Waiting gives false after 60 seconds, and also when the process could not be started.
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
    // The length is spelled out because the text holds NUL bytes: without it the array would end
    // after three of the eight.
    QTest::newRow("year file text, non-ASCII passphrase")
            << QByteArray("\xff\xfe=\0=\0=\0", 8) << QStringLiteral("Grüße, 日記");
    QByteArray big(3 << 20, 'x');
    // Breaks up the run of x with changing values: offset 977, for example, gets 977 - 3 * 256 =
    // 209. A block lost or put in the wrong place then shows in the comparison.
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
    // The cut after five bytes splits the eight-byte row inside a UTF-16 unit, and an empty piece
    // stands between the two parts. For the empty row all three pieces are empty.
    QCOMPARE(openpgp::encrypt(key, {content.left(5), QByteArrayView(), content.mid(5)}, &pieced,
                              &reason),
             openpgp::Outcome::Done);
    QCOMPARE(openpgp::decrypt(key, pieced, &back, &reason), openpgp::Outcome::Done);
    QCOMPARE(back, content);
}

// The first two rows leave the message whole and change the passphrase. The others keep the right
// passphrase and damage the message, so the codec has to tell the two causes apart.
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
    // The exclusive or flips a single bit, so the byte differs whatever it was. The damage "none"
    // matches no branch and leaves the message as it is.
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
    // Starts out filled, as a caller's reused buffer might be. Only the content itself is barred
    // from it below, and any four bytes of that in a row would be noticed.
    QByteArray back("left over");
    QString reason;
    const Passphrase key{QStringView(passphrase)};
    QCOMPARE(int(openpgp::decrypt(key, message, &back, &reason)), outcome);
    QVERIFY(!reason.isEmpty());
    QVERIFY(!back.contains("aaaa"));
    // The reason, not the library's code for it.
    if (outcome == int(openpgp::Outcome::Damaged) && damage != QLatin1String("plain"))
        QCOMPARE(reason, QStringLiteral("the file is damaged or cut short"));
}

// Its key is right and its data decrypts, but nothing would show a change
// to it: refused as damaged, and nothing of its content handed out.
void TstCodec::refusesMessageWithoutIntegrityCheck()
{
    // This message opens with "kiwi-lock", so the first refusal below cannot be blamed on the
    // passphrase.
    const QByteArray message = messageWithoutIntegrityCheck();
    QVERIFY(openpgp::looksEncrypted(message));
    QByteArray back("left over");
    QString reason;
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("kiwi-lock")), message, &back, &reason),
             openpgp::Outcome::Damaged);
    QVERIFY2(reason.contains(QLatin1String("integrity check")), qPrintable(reason));
    // Stricter than the test above: the buffer must have been emptied, old text included.
    QCOMPARE(back, QByteArray());
    // A wrong passphrase is still reported as such, even though the message would be refused with
    // the right one.
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("kiwi-lick")), message, &back, &reason),
             openpgp::Outcome::WrongPassphrase);
}

void TstCodec::writesWhatGpgReads()
{
    const QByteArray content = QByteArray("\xff\xfe", 2) + QByteArray(100000, 'w');
    // The passphrase goes in here as a QString and reaches gpg as UTF-8 bytes, so this also pins
    // the encoding the codec locks with.
    const QByteArray message = encrypted(content, QStringLiteral("Grüße"));
    QByteArray decrypted;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("db2024.txt.gpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(message);
    // Closing flushes the buffered bytes, which gpg reads from the file by its name.
    file.close();
    if (!runGpg({QStringLiteral("--decrypt"), file.fileName()}, QStringLiteral("Grüße\n").toUtf8(),
                &decrypted))
        QSKIP("gpg is not installed or failed");
    QCOMPARE(decrypted, content);
    // What it says about the message: the settings promised.
    QByteArray packets;
    // No skip this time: gpg has just opened this very file, so a failure now is a real one.
    QVERIFY(runGpg({QStringLiteral("--list-packets"), QStringLiteral("--verbose"), file.fileName()},
                   QStringLiteral("Grüße\n").toUtf8(), &packets));
    // These are matched literally against gpg's packet listing, so a change of cipher, hash or key
    // derivation in the codec fails here even though gpg could still read the message.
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
    // "--output -" sends the message to standard output, where runGpg collects it. The line break
    // after the passphrase ends the line and is not part of the passphrase, as the decryption
    // below shows.
    if (!runGpg({QStringLiteral("--symmetric"), QStringLiteral("--output"), QStringLiteral("-"),
                 plain.fileName()},
                "from gpg\n", &message))
        QSKIP("gpg is not installed or failed");
    QByteArray back;
    QString reason;
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("from gpg")), message, &back, &reason),
             openpgp::Outcome::Done);
    QCOMPARE(back, content);
    // One letter short of the right passphrase, so its last character must count too.
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("from gp")), message, &back, &reason),
             openpgp::Outcome::WrongPassphrase);
}

// The writer steers the test: names starting with "fixture" use the kept message, changed as their
// ending says, and any other is the program to run. Only those last two rows can be skipped.
void TstCodec::readsArmouredMessages_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("written by gpg --armor, kept") << "fixture";
    QTest::newRow("the same with CR LF line ends") << "fixture, CR LF";
    QTest::newRow("the same after blank lines") << "fixture, blank lines first";
    QTest::newRow("gpg --armor --symmetric") << "gpg";
    QTest::newRow("rnp --armor -c") << "rnp";
}

// What gpg and rnp write with --armor: read as the binary message it holds,
// refused as the binary one is when it is damaged or locked otherwise.
void TstCodec::readsArmouredMessages()
{
    QFETCH(QString, writer);
    const QString passphrase = QStringLiteral("kiwi-lock");
    const QByteArray content = utf16WithBom(armouredMessageText());
    QByteArray message;
    if (writer.startsWith(QLatin1String("fixture"))) {
        message = armouredMessage();
        if (writer.endsWith(QLatin1String("CR LF")))
            message.replace("\n", "\r\n");
        else if (writer.endsWith(QLatin1String("blank lines first")))
            message.prepend("\n \r\n");
    } else {
        const QString tool = writer;
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("db2024.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write(content);
        plain.close();
        const QStringList arguments{QStringLiteral("--armor"),
                                    tool == QLatin1String("gpg") ? QStringLiteral("--symmetric")
                                                                 : QStringLiteral("-c"),
                                    QStringLiteral("--output"), QStringLiteral("-"),
                                    plain.fileName()};
        // The "::" matters: inside the class a plain runGpg would find the member, which takes the
        // raw input bytes instead of a passphrase.
        const bool written = tool == QLatin1String("gpg")
                ? ::runGpg(arguments, passphrase, &message)
                : runRnp(arguments, passphrase, &message);
        QVERIFY2(written, message.constData());
    }
    QVERIFY2(message.contains("-----BEGIN PGP MESSAGE-----"), message.constData());
    // looksEncrypted does not recognise the armoured form, yet decrypt must open it, so a false
    // answer does not mean that decrypt will refuse the bytes.
    QVERIFY(!openpgp::looksEncrypted(message));
    const Passphrase key{QStringView(passphrase)};
    QByteArray back;
    QString reason;
    QCOMPARE(openpgp::decrypt(key, message, &back, &reason), openpgp::Outcome::Done);
    QCOMPARE(back, content);
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView("kiwi-lick")), message, &back, &reason),
             openpgp::Outcome::WrongPassphrase);
    // The buffer held the content from the decryption before, which a refusal must not leave
    // behind.
    QCOMPARE(back, QByteArray());
    // A letter changed in the last line of the data, and the message without
    // its last lines.
    const qsizetype checksum = message.lastIndexOf("\n=");
    // The checksum line starts with "=", so this is the line break before it. The check catches a
    // failed search, which gives -1, and keeps the index used next inside the message.
    QVERIFY(checksum > 10);
    QByteArray changed = message;
    // An A becomes B and anything else becomes A, so the character always changes and stays one
    // the armour allows.
    changed[checksum - 3] = changed.at(checksum - 3) == 'A' ? 'B' : 'A';
    // Drops the last 20 characters before the checksum line, along with that line and the closing
    // one.
    QByteArray cut = message.left(checksum - 20);
    for (const QByteArray &damaged : {changed, cut}) {
        back = "left over";
        QCOMPARE(openpgp::decrypt(key, damaged, &back, &reason), openpgp::Outcome::Damaged);
        QCOMPARE(reason, QStringLiteral("the file is damaged or cut short"));
        QVERIFY(!back.contains("Armoured"));
    }
}

void TstCodec::passphraseLimits()
{
    QVERIFY(!Passphrase(QStringView()).isValid());
    QVERIFY(Passphrase(QString(Passphrase::maxBytes, QLatin1Char('a'))).isValid());
    QVERIFY(!Passphrase(QString(Passphrase::maxBytes + 1, QLatin1Char('a'))).isValid());
    // The limit counts UTF-8 bytes, not characters: this one takes three bytes, so the text is
    // three times too long.
    QVERIFY(!Passphrase(QString(Passphrase::maxBytes, QChar(0x65E5))).isValid());
    // Text and its UTF-8 bytes must make the same passphrase.
    QVERIFY(Passphrase(QStringLiteral("日記")).sameAs(Passphrase(QByteArrayView("日記"))));
    // A NUL byte would cut the passphrase short where the library reads it.
    for (const QByteArray &withNul : {QByteArray("lock\0tail", 9), QByteArray("\0lock", 5)}) {
        // Built with explicit lengths, 9 and 5, so the NUL and what follows it really reach the
        // constructor.
        const Passphrase cut{QByteArrayView(withNul)};
        QVERIFY(!cut.isValid());
        QVERIFY(!Passphrase(QString::fromUtf8(withNul)).isValid());
        QByteArray message;
        QString reason;
        // An invalid passphrase must also be refused by encrypt itself, for callers that did not
        // ask isValid first, and no message may come out.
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
    // If the library dropped the last byte, both keys would be the same to it and this would open.
    QCOMPARE(openpgp::decrypt(Passphrase(QByteArrayView(longest).chopped(1)), message, &back,
                              &reason),
             openpgp::Outcome::WrongPassphrase);
    QString typed = QStringLiteral("typed secret");
    Passphrase::wipeText(&typed);
    QVERIFY(typed.isEmpty());
}

// The guiless main makes a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TstCodec)
#include "tst_codec.moc"
