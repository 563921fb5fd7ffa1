/*
 * Runs start-up over graph.txt contents held in memory and checks what it produces. Each case
 * builds a Run, which hands runStartup a WindowState, a callable that makes the SpawnFile, and a
 * RecordingCanvas; any SpawnError is caught and kept as its report and kind. The slots then
 * compare the caption, the recorded marker shapes, the scroll values, maxima and anchor, and the
 * comment box, or the exact report for a malformed file. Each _data slot feeds the slot of the
 * same name through QFETCH, and commentBoxSize is also tested directly.
 */
#include "view/startup.h"
#include "geometry/spawndrawing.h"
#include "recordingcanvas.h"
#include "spawn/spawnerror.h"
#include "spawn/spawnfile.h"

#include <QTest>

// Start-up's two passes over an in-memory graph.txt, with every shape recorded.
struct Run {
    WindowState state;
    RecordingCanvas canvas;
    StartupResult result;
    QString error;
    // Value-initialised so a run that throws nothing still holds a defined kind.
    ErrorKind kind{};

    explicit Run(const QByteArray &bytes)
    {
        try {
            // The bytes are captured by reference and outlive the call; the name given is the one
            // every report quotes.
            result = runStartup(state, [&] { return SpawnFile(bytes, QStringLiteral("graph.txt")); }, canvas);
        } catch (const SpawnError &e) {
            error = e.report();
            kind = e.kind();
        }
    }
};

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void caption_data();
    void caption();
    void markerStyle_data();
    void markerStyle();
    void centring_data();
    void centring();
    void placingReadsEachVertexOnItsOwn();
    void pointLimit();
    void commentBoxSize_data();
    void commentBoxSize();
    void lastCommentWins();
    void errors_data();
    void errors();
};

void TestStartup::caption_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("caption");
    // The line's trailing blanks stay in the caption; only the CR LF is dropped.
    QTest::newRow("title taken whole") << QByteArray("Lobo, gris  \r\n") << "Lobo, gris  ";
    // Each Respawn or Total line appends "   ( key = value )" in file order, with the value's
    // trailing blank kept, as in "1 ".
    QTest::newRow("total and respawn in file order")
        << QByteArray("Lobo\r\nRespawn,5 min\r\nTotal,3\r\nTotal,1 \r\n")
        << "Lobo   ( Respawn = 5 min )   ( Total = 3 )   ( Total = 1  )";
    // Only CR LF ends a line, so with bare line feeds the whole file is one title line.
    QTest::newRow("line feeds alone: all of it is the title") << QByteArray("Lobo\nTotal,3\n") << "Lobo\nTotal,3\n";
    // Lower-case, upper-case and blank-led keywords match nothing and add nothing to the caption.
    QTest::newRow("keywords are case-sensitive") << QByteArray("Lobo\r\ntotal,3\r\n Total,3\r\nRESPAWN,1") << "Lobo";
}

void TestStartup::caption()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, caption);
    Run run(file);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    QCOMPARE(run.result.caption.value_or(QString()), caption);
}

void TestStartup::markerStyle_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("emphasised");
    // A point is emphasised only when a Total field is exactly "1", on any line, even the title
    // line; "1 " and "01" do not count.
    QTest::newRow("total 1 after the points") << QByteArray("T\r\nsin,0,0\r\nsin,0,0\r\nTotal,1") << true;
    QTest::newRow("total 1 before the points") << QByteArray("T\r\nTotal,1\r\nsin,0,0\r\nsin,0,0") << true;
    QTest::newRow("total 1 on the title line") << QByteArray("Total,1\r\nsin,0,0\r\nsin,0,0") << true;
    QTest::newRow("total 2") << QByteArray("T\r\nTotal,2\r\nsin,0,0\r\nsin,0,0") << false;
    QTest::newRow("total 1 with a blank") << QByteArray("T\r\nTotal,1 \r\nsin,0,0\r\nsin,0,0") << false;
    QTest::newRow("total 01") << QByteArray("T\r\nTotal,01\r\nsin,0,0\r\nsin,0,0") << false;
}

void TestStartup::markerStyle()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, emphasised);
    Run run(file);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    // World (0, 0) is map pixel (658, 1308); both markers have the same style.
    const QStringList plain{"line 654,1308 663,1308 65280", "line 658,1304 658,1313 65280"};
    // Bold arms reach from 6 pixels before the centre to 7 after it and are drawn in 255, with a
    // radius-7 circle in 65280; plain arms reach 4 before and 5 after.
    const QStringList bold{"line 652,1308 665,1308 255", "line 658,1302 658,1315 255", "circle 658,1308 r7 65280"};
    // Both points sit at the same place, so each style's list is drawn twice.
    QCOMPARE(run.canvas.shapes, (emphasised ? bold + bold : plain + plain));
    QCOMPARE(run.state.SingleTotal, qint16(emphasised ? 1 : 0));
}

void TestStartup::centring_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("hMax");
    QTest::addColumn<int>("vMax");
    // (0, 0) is pixel (658, 1308): H = 658 - 384, V = 1308 - 256.5 = 1051.5, which rounds to 1052.
    // The maxima start at 0, so a point left of or above the map centres between it and 0.
    QTest::newRow("far off the map") << QByteArray("T\r\nsin,-6608528,-6775664") << 1 << 1 << 1057 << 2120;
    QTest::newRow("single point") << QByteArray("T\r\nsin,0,0") << 274 << 1052 << 1057 << 2120;
    // Rows 1000 and 1001 both centre at 744 (743.5 and 744.5 round to even).
    QTest::newRow("row 1000") << QByteArray("T\r\nsin,0,-61750") << 274 << 744 << 1057 << 2120;
    QTest::newRow("row 1001") << QByteArray("T\r\nsin,0,-61550") << 274 << 744 << 1057 << 2120;
    // 524 is the midpoint of the two points' columns less 384, and 802 the midpoint of their rows
    // less 256.5.
    QTest::newRow("extent of two points") << QByteArray("T\r\nsin,0,0\r\nsin,100000,-100000")
                                          << 524 << 802 << 1057 << 2120;
    // With no point, both scroll values sit at the maxima.
    QTest::newRow("no point: bottom-right corner") << QByteArray("T\r\nComentario,x") << 1057 << 2120 << 1057 << 2120;
    QTest::newRow("near the top-left edge: clamped to 1") << QByteArray("T\r\nsin,-131072,-262144") << 1 << 1 << 1057 << 2120;
    // With no line after the title, and with no bytes at all, the maxima are 1642 by 1476 and the
    // scroll values equal them.
    QTest::newRow("title only: design maxima") << QByteArray("T") << 1642 << 1476 << 1642 << 1476;
    QTest::newRow("empty file") << QByteArray() << 1642 << 1476 << 1642 << 1476;
}

void TestStartup::centring()
{
    QFETCH(QByteArray, file);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(int, hMax);
    QFETCH(int, vMax);
    Run run(file);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    QCOMPARE(int(run.result.hScrollValue), h);
    QCOMPARE(int(run.result.vScrollValue), v);
    QCOMPARE(int(run.result.hScrollMax), hMax);
    QCOMPARE(int(run.result.vScrollMax), vMax);
    // The anchor kept in the state is the same as the scroll values.
    QCOMPARE(int(run.state.AnchorX), h);
    QCOMPARE(int(run.state.AnchorY), v);
}

void TestStartup::placingReadsEachVertexOnItsOwn()
{
    // Vertex 2 has X 0 and is not placed, vertex 3 is placed all the same; vertex 5 has X 0
    // and a Y that would overflow, which is never read (the outline closes at vertex 3).
    // The extent is then map pixels 0..1808 by 0..2616.
    Run placed("T\r\nany,-131072,-262144,0,0,229266,262144,0,0,0,9e9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    QVERIFY2(placed.error.isEmpty(), qPrintable(placed.error));
    // 904 is the middle of columns 0..1808; 1052 is 2616 / 2 - 256.5 = 1051.5, rounded.
    QCOMPARE(int(placed.result.hScrollValue), 904 - 384);
    QCOMPARE(int(placed.result.vScrollValue), 1052);
}

// A title line followed by `count` identical points at world (0, 0).
static QByteArray points(int count)
{
    QByteArray file("T\r\n");
    for (int i = 0; i < count; ++i)
        file += "sin,0,0\r\n";
    return file;
}

void TestStartup::pointLimit()
{
    Run thousand(points(1000));
    QVERIFY2(thousand.error.isEmpty(), qPrintable(thousand.error));
    Run more(points(1001));
    QCOMPARE(more.kind, ErrorKind::SubscriptOutOfRange);
    QCOMPARE(more.error, QStringLiteral("Subscript out of range: graph.txt line 1002 places point 1001, but at most 1000 points fit"));
    // Territory vertices count too: 76 records of 13 vertices are 988 points, then 13 more.
    QByteArray territories("T\r\n");
    for (int i = 0; i < 77; ++i)
        territories += "any,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13,0\r\n";
    Run over(territories);
    QCOMPARE(over.kind, ErrorKind::SubscriptOutOfRange);
    QVERIFY(over.error.contains(QStringLiteral("line 78")));
}

void TestStartup::commentBoxSize_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");   // 0: unchanged
    // The width is 8 per character plus 9, capped at 737 (91 characters); from 92 characters the
    // height is 35, and from 184 it is 51.
    QTest::newRow("0") << 0 << 9 << 0;
    QTest::newRow("91") << 91 << 737 << 0;
    QTest::newRow("92") << 92 << 737 << 35;
    QTest::newRow("183") << 183 << 737 << 35;
    QTest::newRow("184") << 184 << 737 << 51;
}

void TestStartup::commentBoxSize()
{
    QFETCH(int, length);
    QFETCH(int, width);
    QFETCH(int, height);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    const auto [w, h] = ::commentBoxSize(length);
    QCOMPARE(w, width);
    QCOMPARE(h.value_or(0), height);
}

void TestStartup::lastCommentWins()
{
    // The second comment replaces the first, and its text ends at the next comma.
    Run run("T\r\nComentario," + QByteArray(100, 'a') + "\r\nComentario,short text,after comma\r\n");
    QCOMPARE(run.result.comment.value_or(QString()), QStringLiteral("short text"));
    QCOMPARE(run.result.commentWidth, 8 * 10 + 9);
    // Ten characters leave the height unchanged, so the 35 set by the 100-character comment
    // remains.
    QCOMPARE(run.result.commentHeight.value_or(0), 35);
    // Characters, not bytes: five accented letters in UTF-8 are five characters.
    Run accented("T\r\nComentario,\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba");
    QCOMPARE(accented.result.commentWidth, 8 * 5 + 9);
}

void TestStartup::errors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("report");
    // An empty line anywhere, including the title line and a trailing blank line, is reported as
    // missing field 0.
    QTest::newRow("empty title line") << QByteArray("\r\nsin,0,0") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 1 is empty, field 0 is needed";
    QTest::newRow("empty line in the middle") << QByteArray("T\r\nsin,0,0\r\n\r\nsin,1,1") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 3 is empty, field 0 is needed";
    QTest::newRow("empty last line") << QByteArray("T\r\nsin,0,0\r\n\r\n") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 3 is empty, field 0 is needed";
    QTest::newRow("Total without count") << QByteArray("T\r\nTotal") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("Respawn without figure") << QByteArray("T\r\nRespawn") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("Comentario without text") << QByteArray("T\r\nComentario") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("sin without Y") << QByteArray("T\r\nsin,1") << int(ErrorKind::SubscriptOutOfRange)
        << "Subscript out of range: graph.txt line 2 has 2 fields, field 2 is needed";
    // An any record needs a field at index 25; with 25 fields the last index is 24.
    QTest::newRow("any with 25 fields") << QByteArray("T\r\nany,1,1,2,2,3,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0")
        << int(ErrorKind::SubscriptOutOfRange) << "Subscript out of range: graph.txt line 2 has 25 fields, field 25 is needed";
    QTest::newRow("sin X not a number") << QByteArray("T\r\nsin,12abc,4") << int(ErrorKind::TypeMismatch)
        << "Type mismatch: graph.txt line 2, field 1 \"12abc\" is not a number";
    QTest::newRow("sin Y empty") << QByteArray("T\r\nsin,12,") << int(ErrorKind::TypeMismatch)
        << "Type mismatch: graph.txt line 2, field 2 \"\" is not a number";
    // The column is reported with its fraction, since it is checked before rounding.
    QTest::newRow("sin X overflows") << QByteArray("T\r\nsin,7000000,0") << int(ErrorKind::Overflow)
        << "Overflow: graph.txt line 2, field 1 \"7000000\" gives map column 35780.234602, outside -32768..32767";
    // The point's own column fits, but a bold arm ends 7 pixels beyond it and leaves the 16-bit
    // range.
    QTest::newRow("emphasised arm overflows") << QByteArray("T\r\nTotal,1\r\nsin,6399000,0") << int(ErrorKind::Overflow)
        << "Overflow: graph.txt line 3 gives a marker arm column 32772, outside -32768..32767";
}

void TestStartup::errors()
{
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(QString, report);
    Run run(file);
    // The whole report must match, not just a prefix; the kind is compared as an int, as the data
    // column is.
    QCOMPARE(run.error, report);
    QCOMPARE(int(run.kind), kind);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
