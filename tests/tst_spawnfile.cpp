/*
 * Qt data-driven tests that fix how SpawnFile turns raw bytes or a file on disk into decoded
 * lines, how SpawnRecord splits a line into comma fields, how the lenient and strict number
 * conversions read a field, and what SpawnError reports. Each *_data slot builds named rows and
 * the slot of the same name fetches one row at a time and checks it. The error tests rely on the
 * file name and line number given to SpawnRecord::assign appearing in the report.
 */
#include "spawn/fieldconversion.h"
#include "spawn/spawnerror.h"
#include "spawn/spawnfile.h"
#include "spawn/spawnrecord.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// QTest runs each private slot as a test, and a slot named X_data supplies the rows for slot X.
class TestSpawnFile : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void decoding_data();
    void decoding();
    void fields_data();
    void fields();
    void numericPrefix_data();
    void numericPrefix();
    void strict_data();
    void strict();
    void errorsNameTheirPlace();
    void missingAndUnreadableFiles();
    void filesReadOneAfterAnother();
};

// Pulls lines until readLine returns false, so an empty source yields an empty list rather than
// one empty line.
static QStringList readAll(SpawnFile &file)
{
    QStringList lines;
    QString line;
    while (file.readLine(line))
        lines << line;
    return lines;
}

// CR or CRLF ends a line, a lone LF is ordinary text, and a final terminator adds no line; a
// second terminator does, so "t\r\n\r\n" gives "t" and "".
void TestSpawnFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("no terminator") << QByteArray("a,b") << QStringList{"a,b"};
    QTest::newRow("CRLF at the end is no extra line") << QByteArray("t\r\nsin,1,2\r\n") << QStringList{"t", "sin,1,2"};
    QTest::newRow("CR alone ends a line") << QByteArray("t\rx\r") << QStringList{"t", "x"};
    QTest::newRow("two terminators make an empty last line") << QByteArray("t\r\n\r\n") << QStringList{"t", ""};
    QTest::newRow("empty line in the middle") << QByteArray("t\r\n\r\nx") << QStringList{"t", "", "x"};
    QTest::newRow("lone LF stays in the line") << QByteArray("t\nsin,1,2\n") << QStringList{"t\nsin,1,2\n"};
    // CRLF ends "t", and the LF that follows is kept as the first character of the next line.
    QTest::newRow("LF after CRLF starts the next line") << QByteArray("t\r\n\nx") << QStringList{"t", "\nx"};
    QTest::newRow("only a terminator") << QByteArray("\r\n") << QStringList{""};
}

void TestSpawnFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    SpawnFile file(bytes, QStringLiteral("graph.txt"));
    QCOMPARE(readAll(file), expected);
}

// The whole file is checked once: valid UTF-8 is decoded as UTF-8, otherwise every byte is read as
// Windows-1252.
void TestSpawnFile::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << QByteArray("Ara\xc3\xb1" "a \xe2\x82\xac") << QStringLiteral("Ara\u00f1a \u20ac");
    QTest::newRow("Windows-1252") << QByteArray("Ara\xf1" "a \x80 \x93x\x94") << QStringLiteral("Ara\u00f1a \u20ac \u201cx\u201d");
    // The lone 0xF1 is invalid UTF-8, so the valid pair before it is also read as Windows-1252 and
    // becomes two characters.
    QTest::newRow("one bad byte makes the whole file Windows-1252")
        << QByteArray("\xc3\xb1\r\n\xf1") << QStringLiteral("\u00c3\u00b1|\u00f1");
}

void TestSpawnFile::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    SpawnFile file(bytes, QStringLiteral("graph.txt"));
    // Joining with '|' shows both the decoded text and where lines split in a single comparison.
    QCOMPARE(readAll(file).join(u'|'), expected);
}

// Fields are split at every comma with no trimming, a trailing comma gives an empty last field,
// and an empty line has zero fields.
void TestSpawnFile::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no trimming") << QStringLiteral(" sin , 1,2 ") << QStringList{" sin ", " 1", "2 "};
    QTest::newRow("adjacent commas") << QStringLiteral("a,,b,") << QStringList{"a", "", "b", ""};
    QTest::newRow("no comma") << QStringLiteral("Title") << QStringList{"Title"};
    QTest::newRow("empty line has no fields") << QString() << QStringList();
}

void TestSpawnFile::fields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    SpawnRecord record;
    // The file name and line number passed here are the ones later quoted in error reports.
    record.assign(line, QStringLiteral("graph.txt"), 1);
    QStringList got;
    for (int i = 0; i < record.count(); ++i)
        got << record.field(i).toString();
    QCOMPARE(got, expected);
}

// The lenient conversion reads the longest leading number, skipping spaces, tabs and line feeds
// anywhere, and gives 0 when no digit starts it.
void TestSpawnFile::numericPrefix_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << "-1234" << -1234.0;
    QTest::newRow("point") << "12.5" << 12.5;
    QTest::newRow("text after the number") << "12abc" << 12.0;
    // Blanks are dropped before parsing, so " 1 2\t3\n4" reads as 1234.
    QTest::newRow("blanks inside are ignored") << " 1 2\t3\n4" << 1234.0;
    QTest::newRow("exponent") << "1.5e3x" << 1500.0;
    // An exponent with no digits is left off, so "7e" reads as 7 rather than 0.
    QTest::newRow("dangling exponent") << "7e" << 7.0;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("not a number") << "abc12" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("plus sign") << "+8" << 8.0;
}

void TestSpawnFile::numericPrefix()
{
    QFETCH(QString, field);
    QFETCH(double, expected);
    QCOMPARE(numericPrefixValue(field), expected);
}

// The strict conversion accepts a field only if all of it is a number; only spaces may surround
// it.
void TestSpawnFile::strict_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << "-40" << true << -40.0;
    QTest::newRow("point") << "10000.25" << true << 10000.25;
    QTest::newRow("blanks around") << "  7 " << true << 7.0;
    QTest::newRow("exponent") << "1E3" << true << 1000.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank only") << "  " << false << 0.0;
    QTest::newRow("text after") << "12abc" << false << 0.0;
    QTest::newRow("blank inside") << "1 2" << false << 0.0;
    // Tabs and line feeds are not treated as surrounding blanks, unlike spaces.
    QTest::newRow("tab before") << "\t7" << false << 0.0;
    QTest::newRow("tab after") << "7\t" << false << 0.0;
    QTest::newRow("line feed after") << "7\n" << false << 0.0;
    QTest::newRow("comma decimal") << "1,5" << false << 0.0;
    QTest::newRow("dangling exponent") << "7e" << false << 0.0;
    QTest::newRow("hex") << "&H10" << false << 0.0;
    QTest::newRow("infinity word") << "inf" << false << 0.0;
}

void TestSpawnFile::strict()
{
    QFETCH(QString, field);
    QFETCH(bool, isNumber);
    QFETCH(double, expected);
    const std::optional<double> value = strictNumber(field);
    QCOMPARE(value.has_value(), isNumber);
    // The value is read only when a number is expected, since an empty optional holds none.
    if (isNumber)
        QCOMPARE(*value, expected);
}

// Reports give the error kind, file, line, the zero-based field index and the field text; "12abc"
// is field 2 of "sin,10,12abc".
void TestSpawnFile::errorsNameTheirPlace()
{
    SpawnRecord record;
    record.assign(QStringLiteral("sin,10,12abc"), QStringLiteral("graph.txt"), 4);
    try {
        record.strict(2);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.report(), QStringLiteral("Type mismatch: graph.txt line 4, field 2 \"12abc\" is not a number"));
    }
    try {
        record.field(3);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        // A line with 3 fields has indexes 0 to 2, so asking for field 3 is out of range and the
        // report gives the count.
        QCOMPARE(error.report(), QStringLiteral("Subscript out of range: graph.txt line 4 has 3 fields, field 3 is needed"));
    }
    record.assign(QStringLiteral("sin,1e999,0"), QStringLiteral("graph.txt"), 5);
    try {
        record.strict(1);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.report(), QStringLiteral("Overflow: graph.txt line 5, field 1 \"1e999\" is too large"));
    }
    // An empty line has no fields, so even field 0 throws.
    record.assign(QString(), QStringLiteral("graph.txt"), 6);
    QVERIFY_THROWS_EXCEPTION(SpawnError, record.field(0));
}

// A missing path reports FileNotFound, and a directory, which exists but cannot be read as a file,
// reports FileAccess.
void TestSpawnFile::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    try {
        SpawnFile file(dir.filePath(QStringLiteral("graph.txt")));
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.kind(), ErrorKind::FileNotFound);
        // The path as the system writes it.
        QVERIFY(error.report().contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("graph.txt")))));
    }
    try {
        SpawnFile file(dir.path());
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.kind(), ErrorKind::FileAccess);
    }
}

// Files are read through memory reused from one read to the next: a file read while another is
// open, then a shorter one, and an empty one, each give their own lines and nothing else.
void TestSpawnFile::filesReadOneAfterAnother()
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes when the lambda returns, so the bytes are on disk before SpawnFile
        // opens the file.
        file.write(bytes);
    };
    // The long file is opened first and stays open while the shorter file is read.
    write(QStringLiteral("long.txt"), "Long\r\n" + QByteArray("sin,1,2\r\n").repeated(2000));
    write(QStringLiteral("short.txt"), "Short\r\nsin,3,4");
    write(QStringLiteral("empty.txt"), QByteArray());
    SpawnFile longFile(dir.filePath(QStringLiteral("long.txt")));
    SpawnFile shortFile(dir.filePath(QStringLiteral("short.txt")));
    QCOMPARE(readAll(shortFile), (QStringList{"Short", "sin,3,4"}));
    const QStringList longLines = readAll(longFile);
    // One title line plus 2000 repeated data lines.
    QCOMPARE(longLines.size(), 2001);
    QCOMPARE(longLines.first(), QStringLiteral("Long"));
    QCOMPARE(longLines.last(), QStringLiteral("sin,1,2"));
    // Reopening the short file after the long one was read must not bring back any of the long
    // file's lines.
    SpawnFile again(dir.filePath(QStringLiteral("short.txt")));
    QCOMPARE(readAll(again), (QStringList{"Short", "sin,3,4"}));
    SpawnFile empty(dir.filePath(QStringLiteral("empty.txt")));
    QCOMPARE(readAll(empty), QStringList());
}

// Runs the slots without a GUI; the moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_GUILESS_MAIN(TestSpawnFile)
#include "tst_spawnfile.moc"
