// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_text.h"
#include "test_files.h"

#include <QTest>

#include <cstring>

// Pins how diary text is classified, trimmed, split, decoded and encoded. Qt Test runs the private
// slots in turn; a slot whose name ends in _data fills a table first, and its partner then runs
// once per row, fetching the columns by name. The decoding tests pass the same bytes through both
// decodeDiaryFile overloads, so the two must agree on what they accept and refuse. The slots share
// no state, so each can run alone.
class TestDiaryText : public QObject
{
    Q_OBJECT

private slots:
    void whiteSpace_data();
    void whiteSpace();
    void trimsBothEnds();
    void splitsLines_data();
    void splitsLines();
    void decodes_data();
    void decodes();
    void refusesUndecodable_data();
    void refusesUndecodable();
    void encodesWithByteOrderMark();
};

void TestDiaryText::whiteSpace_data()
{
    // The column names and types must match the QFETCH lines in whiteSpace(), because the lookup
    // happens by name at run time, not at compile time.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("space");
    for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680,
                  0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        QTest::addRow("U+%04X", c) << c << true;
    // Several of these sit right beside an accepted range, so an off-by-one bound shows up: 0x08
    // and 0x0E enclose 0x09 to 0x0D, 0x1B precedes 0x1C, and 0x200B follows 0x200A.
    for (int c : {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x41, 0x84, 0x200B, 0x2060, 0xFEFF})
        QTest::addRow("U+%04X", c) << c << false;
}

void TestDiaryText::whiteSpace()
{
    QFETCH(int, code);
    QFETCH(bool, space);
    QCOMPARE(isDiaryWhiteSpace(QChar(code)), space);
}

void TestDiaryText::trimsBothEnds()
{
    const QString text = QStringLiteral("\x1c\u3000 a b\t\x1f\r\n");
    QCOMPARE(trimmedDiary(text).toString(), QStringLiteral("a b"));
    // Only the end is cut, so the leading U+001C, U+3000 and space survive.
    QCOMPARE(withoutTrailingWhiteSpace(text).toString(), QStringLiteral("\x1c\u3000 a b"));
    // Takes off a run of CR and LF in whatever order, and stops at the space although that is
    // white space too.
    QCOMPARE(withoutTrailingLineEnds(QStringLiteral("a \r\n\r")).toString(), QStringLiteral("a "));
}

void TestDiaryText::splitsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Empty text gives no lines at all, not one empty line. Likewise, a line end at the very end
    // of the text starts no further line.
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("no line end") << "a" << QStringList{"a"};
    QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a\r\n", "b\r\n"};
    QTest::newRow("mixed") << "a\nb\rc\r\nd" << QStringList{"a\n", "b\r", "c\r\n", "d"};
    QTest::newRow("lf cr is two ends") << "a\n\rb" << QStringList{"a\n", "\r", "b"};
    QTest::newRow("empty lines") << "\r\n\r\n" << QStringList{"\r\n", "\r\n"};
    QTest::newRow("other separators stay inside")
            << QStringLiteral("a\u2028b\x0b\x0c\x1c\u2029c\n")
            << QStringList{QStringLiteral("a\u2028b\x0b\x0c\x1c\u2029c\n")};
    QTest::newRow("long lines, ends at every place of eight")
            << "0123456\n01234567\r\n012345678\r0123456789abcdef\n\n0123456789abcdefg"
            << QStringList{"0123456\n", "01234567\r\n", "012345678\r", "0123456789abcdef\n", "\n",
                           "0123456789abcdefg"};
    // The CR is at index 7 and its LF at index 8, then again at 23 and 24. Code that handles eight
    // characters at a time must still keep each pair together.
    QTest::newRow("cr lf split across eight characters")
            << "0123456\r\n0123456789abcd\r\nx"
            << QStringList{"0123456\r\n", "0123456789abcd\r\n", "x"};
}

void TestDiaryText::splitsLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList actual;
    // The views point into text, which has to outlive the loop; toString() makes the copies that
    // are compared.
    for (QStringView line : splitLines(text))
        actual << line.toString();
    QCOMPARE(actual, lines);
}

void TestDiaryText::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString sample = QStringLiteral("|||| Monday 2024-01-15\r\nÆble ø å 日本 😀\r\n");
    QTest::newRow("zero bytes") << QByteArray() << QString();
    QTest::newRow("mark only") << QByteArray("\xFF\xFE", 2) << QString();
    QTest::newRow("utf-16le") << utf16WithBom(sample) << sample;
    QStringEncoder big(QStringConverter::Utf16BE);
    // The encoder writes no mark by default, so the bytes FE FF are put in front by hand.
    QTest::newRow("utf-16be") << QByteArray("\xFE\xFF", 2) + QByteArray(big(sample)) << sample;
    QTest::newRow("utf-8 without mark") << sample.toUtf8() << sample;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + sample.toUtf8() << sample;
    // Kept as it is, so saving writes back the very same bytes.
    QTest::newRow("lone surrogate") << QByteArray("\xFF\xFE\x00\xD8" "a\0", 6)
                                    << QString(QChar(0xD800)) + QLatin1Char('a');
    QTest::newRow("second mark kept") << utf16WithBom(QStringLiteral("\uFEFFa"))
                                      << QStringLiteral("\uFEFFa");
    // What iconv -t UTF-16LE and -t UTF-16BE write: no mark. ASCII text in
    // them is valid UTF-8 too, NUL bytes and all.
    QStringEncoder little(QStringConverter::Utf16LE);
    QTest::newRow("utf-16le without mark") << QByteArray(little(sample)) << sample;
    QTest::newRow("utf-16be without mark") << QByteArray(big(sample)) << sample;
    const QString ascii = QStringLiteral("|||| Monday 2024-01-15\r\nplain\r\n");
    QTest::newRow("ascii utf-16le without mark") << QByteArray(little(ascii)) << ascii;
    QTest::newRow("ascii utf-16be without mark") << QByteArray(big(ascii)) << ascii;
    // U+4E00 and U+0100 have a NUL byte in the low half of the character.
    const QString lowNul = QStringLiteral("ab\u4E00c\u0100\r\n");
    // In little-endian order U+4E00 is 00 4E, so NUL bytes turn up at even offsets as well as odd
    // ones: two against five here. The byte order can't be told by requiring all of them on one
    // side.
    QTest::newRow("utf-16le without mark, NUL in low bytes") << QByteArray(little(lowNul)) << lowNul;
    QTest::newRow("utf-16be without mark, NUL in low bytes") << QByteArray(big(lowNul)) << lowNul;
    QTest::newRow("utf-16be, one character") << QByteArray("\0a", 2) << QStringLiteral("a");
    // Only a first character U+0000 makes a mark that reads as UTF-32's.
    QTest::newRow("utf-16be holding U+0000 after its first character")
            << QByteArray("\xFE\xFF\0a\0\0\0b", 8) << QStringLiteral("a") + QChar(0) + u'b';
}

void TestDiaryText::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QString decoded;
    QString reason;
    QVERIFY2(decodeDiaryFile(bytes, &decoded, &reason), qPrintable(reason));
    QCOMPARE(decoded, text);
    // Rounds up so that an odd last byte has room: 5 bytes need 3 characters. The string is only
    // memory here, so the byte count is passed separately; its length could not express an odd
    // count.
    QString raw((bytes.size() + 1) / 2, QChar());
    std::memcpy(raw.data(), bytes.constData(), size_t(bytes.size()));
    QString fromRaw;
    QVERIFY2(decodeDiaryFile(raw, bytes.size(), &fromRaw, &reason), qPrintable(reason));
    QCOMPARE(fromRaw, text);
    // What is read is what a save writes back.
    QString again;
    QVERIFY2(decodeDiaryFile(encodeDiaryFile(decoded), &again, &reason), qPrintable(reason));
    // The text must survive, not the original bytes: a UTF-8 input comes back from
    // encodeDiaryFile() as UTF-16 with a mark.
    QCOMPARE(again, text);
}

void TestDiaryText::refusesUndecodable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // E9 opens a three-byte UTF-8 sequence, but a space follows. The 12 bytes are an even count,
    // which alone must not make them pass as UTF-16.
    QTest::newRow("latin-1 without mark") << QByteArray("caf\xE9 au lait");
    // The literal is split because a is a hex digit and would otherwise join the \xFE escape. The
    // explicit length is needed to keep the bytes after the NUL.
    QTest::newRow("odd byte count") << QByteArray("\xFF\xFE" "a\0b", 5);
    QStringEncoder utf32le(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    QStringEncoder utf32be(QStringConverter::Utf32BE, QStringConverter::Flag::WriteBom);
    const QString ascii = QStringLiteral("|||| Monday 2024-01-15\r\nplain\r\n");
    QTest::newRow("utf-32le with mark") << QByteArray(utf32le(ascii));
    QTest::newRow("utf-32be with mark") << QByteArray(utf32be(ascii));
    // These bytes also read as the UTF-16LE mark followed by U+0000, so the longer mark has to
    // win.
    QTest::newRow("utf-32le mark only") << QByteArray("\xFF\xFE\0\0", 4);
    QStringEncoder bare32(QStringConverter::Utf32LE);
    QTest::newRow("utf-32le without mark") << QByteArray(bare32(ascii));
    QTest::newRow("utf-8 holding NUL") << QByteArray("a\0b\0c\0\0d", 9);
    QTest::newRow("utf-8 with mark holding NUL") << QByteArray("\xEF\xBB\xBF" "a\0b\0", 7);
    QTest::newRow("utf-16 without mark, odd byte count") << QByteArray("a\0b\0c", 5);
    // An even count with a single NUL, at offset 12, is not enough to be taken for UTF-16.
    QTest::newRow("utf-8 with a stray NUL") << QByteArray("plain text, \0 more", 18);
    // Its text would be saved with the little-endian mark followed by U+0000,
    // which is UTF-32's mark.
    QTest::newRow("utf-16be beginning with U+0000") << QByteArray("\xFE\xFF\0\0\0a\0\r\0\n", 10);
    QTest::newRow("utf-16be of U+0000 alone") << QByteArray("\xFE\xFF\0\0", 4);
    QTest::newRow("binary") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
}

void TestDiaryText::refusesUndecodable()
{
    QFETCH(QByteArray, bytes);
    // A preset value shows that a refused decode leaves the output string alone.
    QString decoded = QStringLiteral("unchanged");
    QString reason;
    QVERIFY(!decodeDiaryFile(bytes, &decoded, &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(decoded, QStringLiteral("unchanged"));
    // The same answer when the bytes were read into a string's memory.
    QString raw((bytes.size() + 1) / 2, QChar());
    std::memcpy(raw.data(), bytes.constData(), size_t(bytes.size()));
    QVERIFY(!decodeDiaryFile(raw, bytes.size(), &decoded, &reason));
    QCOMPARE(decoded, QStringLiteral("unchanged"));
}

void TestDiaryText::encodesWithByteOrderMark()
{
    const QString text = QStringLiteral("a\r\nø\r\n");
    QCOMPARE(encodeDiaryFile(text), utf16WithBom(text));
    // Empty text still gets the mark, and the "mark only" row of decodes_data() reads it back as
    // empty.
    QCOMPARE(encodeDiaryFile(QString()), QByteArray("\xFF\xFE", 2));
}

// Supplies a main() that needs no GUI. The moc include after it is required because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(TestDiaryText)
#include "tst_diary_text.moc"
