/*
 * Qt Test cases for the geometry helpers behind the map. They cover half-to-even rounding into the
 * 16-bit range and the world-to-map and world-to-tile transforms with their Overflow and
 * FloatingPoint errors. They also cover the click rule that turns a map pixel into a region column
 * and row, and forEachLinePixel, which is checked against QPainter. Marker, outline and tile
 * drawing write to a RecordingCanvas, which lists each shape as text such as "line x1,y1 x2,y2
 * colour". The expected output is compared as strings. m_map gets its constants once, and tests
 * that draw outlines copy it before use.
 */
#include "geometry/linepixels.h"
#include "geometry/mapgeometry.h"
#include "geometry/round16.h"
#include "geometry/spawndrawing.h"
#include "recordingcanvas.h"
#include "spawn/spawnerror.h"
#include "spawn/spawnfile.h"
#include "spawn/spawnrecord.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

// Each slot is one test. A slot ending in _data feeds rows to the slot of the same name.
class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundHalfToEven_data();
    void roundHalfToEven();
    void mapTransforms_data();
    void mapTransforms();
    void mapOverflowThresholds();
    void constantsNotSetIsFloatingPointError();
    void clickRule_data();
    void clickRule();
    void regionsAreWhereClicksGo();
    void tileOrigin();
    void tileTransforms_data();
    void tileTransforms();
    void tileProductOverflowIsFloatingPointError();
    void markers_data();
    void markers();
    void markerArmOverflow_data();
    void markerArmOverflow();
    void outlines_data();
    void outlines();
    void outlineErrors_data();
    void outlineErrors();
    void tileDrawingReadsOnlyAnyAndSin();
    void linePixels_data();
    void linePixels();
    void linePixelsAsQtDrawsThem();

private:
    // Set up once by initTestCase. Outline tests work on a copy, so their transforms leave it
    // untouched for later tests.
    MapGeometry m_map;
};

// Passed as roundTo16's second argument in every rounding row.
static const QString kSpace = QStringLiteral("value");

void TestGeometry::initTestCase()
{
    m_map.setMapConstants();
}

void TestGeometry::roundHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // Exact halves go to the even neighbour: 0.5 → 0, 1.5 → 2, −2.5 → −2, 743.5 → 744 and 744.5 →
    // 744. The last two rows sit at the edges of the 16-bit range.
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("743.5") << 743.5 << 744;
    QTest::newRow("744.5") << 744.5 << 744;
    QTest::newRow("upper edge") << 32767.4 << 32767;
    QTest::newRow("lower edge") << -32768.5 << -32768;
}

void TestGeometry::roundHalfToEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(int(roundTo16(value, kSpace)), expected);
}

void TestGeometry::mapTransforms_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // The corner rows give the scales. 360338 world units across 1808 columns, and 524288 units
    // down 2616 rows. World 0,0 lands at 131072 × 1808 / 360338 ≈ 657.7 → 658 and 262144 × 2616 /
    // 524288 = 1308.
    QTest::newRow("origin") << 0.0 << 0.0 << 658 << 1308;
    QTest::newRow("100000,-100000") << 100000.0 << -100000.0 << 1159 << 809;
    QTest::newRow("top-left corner") << -131072.0 << -262144.0 << 0 << 0;
    QTest::newRow("bottom-right corner") << 229266.0 << 262144.0 << 1808 << 2616;
    // 1808 / 360338 x 6131072 = 30762.72, which rounds up.
    QTest::newRow("6000000") << 6000000.0 << 0.0 << 30763 << 1308;
}

void TestGeometry::mapTransforms()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, column);
    QFETCH(int, row);
    m_map.MapWorldX(x);
    m_map.MapWorldY(y);
    QCOMPARE(int(m_map.PixelX), column);
    QCOMPARE(int(m_map.PixelY), row);
}

void TestGeometry::mapOverflowThresholds()
{
    // Returns true only for an Overflow SpawnError. No error gives false, and any other exception
    // escapes and fails the test.
    const auto overflows = [&](auto transform, double value) {
        try {
            (m_map.*transform)(value);
        } catch (const SpawnError &error) {
            return error.kind() == ErrorKind::Overflow;
        }
        return false;
    };
    QVERIFY(overflows(&MapGeometry::MapWorldX, 7000000));
    // Each pair brackets the world value whose column or row rounds past −32768..32767. For
    // example, 6399556 gives 657.66 + 6399556 × 1808 / 360338 ≈ 32767.5.
    QVERIFY(!overflows(&MapGeometry::MapWorldX, 6399555));
    QVERIFY(overflows(&MapGeometry::MapWorldX, 6399557));
    QVERIFY(!overflows(&MapGeometry::MapWorldX, -6661898));
    QVERIFY(overflows(&MapGeometry::MapWorldX, -6661900));
    QVERIFY(!overflows(&MapGeometry::MapWorldY, 6304983));
    QVERIFY(overflows(&MapGeometry::MapWorldY, 6304985));
    QVERIFY(overflows(&MapGeometry::MapWorldY, -6829473));
}

void TestGeometry::constantsNotSetIsFloatingPointError()
{
    // Without setMapConstants the transform must report a FloatingPoint error rather than return a
    // pixel.
    MapGeometry unset;
    try {
        unset.MapWorldX(0);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.kind(), ErrorKind::FloatingPoint);
    }
}

void TestGeometry::clickRule_data()
{
    QTest::addColumn<float>("at");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // The same coordinate is fed to both the column and row rule. Column 17 starts at pixel 165
    // and row 11 at pixel 164. A point left of or above the map falls before column 16 and row 10.
    QTest::newRow("0") << 0.0f << 16 << 10;
    QTest::newRow("163") << 163.0f << 16 << 10;
    QTest::newRow("164") << 164.0f << 16 << 11;
    QTest::newRow("165") << 165.0f << 17 << 11;
    QTest::newRow("800") << 800.0f << 20 << 14;
    QTest::newRow("1300") << 1300.0f << 23 << 17;
    QTest::newRow("1807") << 1807.0f << 26 << 21;
    QTest::newRow("1808") << 1808.0f << 27 << 21;
    QTest::newRow("2615") << 2615.0f << 31 << 25;
    QTest::newRow("2616") << 2616.0f << 31 << 26;
    QTest::newRow("-1") << -1.0f << 15 << 9;
}

void TestGeometry::clickRule()
{
    QFETCH(float, at);
    QFETCH(int, column);
    QFETCH(int, row);
    QCOMPARE(int(TileColumnAt(at)), column);
    QCOMPARE(int(TileRowAt(at)), row);
}

void TestGeometry::regionsAreWhereClicksGo()
{
    // Every map pixel lies in the region a right-click on it opens, and in no other.
    QImage owner(MapPixelWidth, MapPixelHeight, QImage::Format_Grayscale16);
    owner.fill(0);
    for (int c = FirstRegionColumn; c < FirstRegionColumn + RegionColumns; ++c) {
        for (int r = FirstRegionRow; r < FirstRegionRow + RegionRows; ++r) {
            const QRect region = regionRect(qint16(c), qint16(r));
            QVERIFY2(QRect(0, 0, MapPixelWidth, MapPixelHeight).contains(region), qPrintable(regionName(qint16(c), qint16(r))));
            for (int y = region.top(); y <= region.bottom(); ++y) {
                auto *line = reinterpret_cast<quint16 *>(owner.scanLine(y));
                for (int x = region.left(); x <= region.right(); ++x) {
                    // Fails if two regions claim the same pixel.
                    QCOMPARE(line[x], quint16(0));
                    line[x] = quint16(c * 100 + r);
                }
            }
        }
    }
    // Every pixel must belong to the region the click rule picks. An unclaimed pixel still holds
    // 0, which no region code equals, so it fails too.
    for (int y = 0; y < MapPixelHeight; ++y) {
        const auto *line = reinterpret_cast<const quint16 *>(owner.constScanLine(y));
        for (int x = 0; x < MapPixelWidth; ++x) {
            if (line[x] != TileColumnAt(float(x)) * 100 + TileRowAt(float(y)))
                QFAIL(qPrintable(QStringLiteral("map pixel %1, %2").arg(x).arg(y)));
        }
    }
    // The first column of region 17 is where the nearest pixel to its exact edge is not.
    QCOMPARE(regionRect(17, 10).left(), 165);
    // The first region starts at the map's top-left pixel and is 165 by 164 pixels.
    QCOMPARE(regionRect(16, 10), QRect(0, 0, 165, 164));
    QCOMPARE(regionTilePath(QStringLiteral("maps"), 20, 17), QDir::toNativeSeparators(QStringLiteral("maps/20_17.jpg")));
}

void TestGeometry::tileOrigin()
{
    MapGeometry tile;
    // Adjacent regions are 32758 world units apart. Column 20, row 17 is 4 columns and 7 rows past
    // column 16, row 10 at −131072,−262144. That gives −131072 + 4 × 32758 = −40 and −262144 + 7 ×
    // 32758 = −32838.
    tile.setTileOrigin(20, 17);
    QCOMPARE(tile.TileOriginX, -40.0);
    QCOMPARE(tile.TileOriginY, -32838.0);
    tile.setTileOrigin(26, 25);
    QCOMPARE(tile.TileOriginX, 196508.0);
    QCOMPARE(tile.TileOriginY, 229226.0);
    tile.setTileOrigin(16, 10);
    QCOMPARE(tile.TileOriginX, -131072.0);
    QCOMPARE(tile.TileOriginY, -262144.0);
    // An origin outside the range that the arithmetic allows must throw rather than wrap.
    QVERIFY_THROWS_EXCEPTION(SpawnError, tile.setTileOrigin(-32760, 10));
}

void TestGeometry::tileTransforms_data()
{
    QTest::addColumn<double>("originX");
    QTest::addColumn<int>("tileWidth");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    // Tile pixel = (x − origin) × width / 32758. For example, 10040 × 512 / 32758 ≈ 156.9 → 157,
    // and −1000 × 512 / 32758 ≈ −15.6 → −16. At width 1, 16379 and 49137 are exactly 0.5 and 1.5
    // region widths, so they round to the even values 0 and 2.
    QTest::newRow("20_17, 512: 10000") << -40.0 << 512 << 10000.0 << 157;
    QTest::newRow("left of the tile") << -40.0 << 512 << -1040.0 << -16;
    QTest::newRow("half goes to even 0") << 0.0 << 1 << 16379.0 << 0;
    QTest::newRow("half goes to even 2") << 0.0 << 1 << 49137.0 << 2;
}

void TestGeometry::tileTransforms()
{
    QFETCH(double, originX);
    QFETCH(int, tileWidth);
    QFETCH(double, x);
    QFETCH(int, expected);
    MapGeometry tile;
    tile.TileOriginX = originX;
    tile.TileWidth = qint16(tileWidth);
    tile.TileWorldX(x);
    QCOMPARE(int(tile.TilePixelX), expected);
    // Rows use the same arithmetic with the tile's height and top.
    tile.TileOriginY = originX;
    tile.TileHeight = qint16(tileWidth);
    tile.TileWorldY(x);
    QCOMPARE(int(tile.TilePixelY), expected);
}

void TestGeometry::tileProductOverflowIsFloatingPointError()
{
    MapGeometry tile;
    tile.TileWidth = 512;
    try {
        // The product of the largest double and the width is not finite, which is reported as
        // FloatingPoint rather than Overflow.
        tile.TileWorldX(std::numeric_limits<double>::max());
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.kind(), ErrorKind::FloatingPoint);
    }
}

void TestGeometry::markers_data()
{
    QTest::addColumn<bool>("emphasised");
    QTest::addColumn<QStringList>("shapes");
    // Colour 65280 is green and 255 is red, matching the form's pixel checks. Each line's second
    // end is not drawn. So 96..105 covers 4 pixels either side of 100, and 94..107 covers 6. Only
    // the emphasised marker adds the radius-7 ring.
    QTest::newRow("plain") << false
                           << QStringList{"line 96,200 105,200 65280", "line 100,196 100,205 65280"};
    QTest::newRow("emphasised") << true
                                << QStringList{"line 94,200 107,200 255", "line 100,194 100,207 255",
                                               "circle 100,200 r7 65280"};
}

void TestGeometry::markers()
{
    QFETCH(bool, emphasised);
    QFETCH(QStringList, shapes);
    RecordingCanvas canvas;
    drawPointMarker(canvas, 100, 200, emphasised);
    QCOMPARE(canvas.shapes, shapes);
}

void TestGeometry::markerArmOverflow_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("emphasised");
    QTest::addColumn<int>("drawnBeforeError");   // -1: no error
    // The emphasised horizontal arm reaches x + 7, so 32760 is the last column that fits. At row
    // 32761 the horizontal arm is drawn, then the vertical one overflows. A plain marker reaches
    // ±5 at most, so its thresholds lie one or two further out.
    QTest::newRow("emphasised at column 32760") << 32760 << 0 << true << -1;
    QTest::newRow("emphasised at column 32761") << 32761 << 0 << true << 0;
    QTest::newRow("emphasised at row 32761") << 0 << 32761 << true << 1;
    QTest::newRow("emphasised at column -32762") << -32762 << 0 << true << -1;
    QTest::newRow("emphasised at column -32763") << -32763 << 0 << true << 0;
    QTest::newRow("plain at column 32762") << 32762 << 0 << false << -1;
    QTest::newRow("plain at column 32763") << 32763 << 0 << false << 0;
    QTest::newRow("plain at row -32765") << 0 << -32765 << false << 1;
}

void TestGeometry::markerArmOverflow()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, emphasised);
    QFETCH(int, drawnBeforeError);
    RecordingCanvas canvas;
    try {
        drawPointMarker(canvas, qint16(x), qint16(y), emphasised);
        QCOMPARE(drawnBeforeError, -1);
    } catch (const SpawnError &error) {
        QCOMPARE(error.kind(), ErrorKind::Overflow);
        QCOMPARE(canvas.shapes.size(), drawnBeforeError);
    }
}

// An "any" record whose vertex n lies at world (n x 10000, n x 1000), with `present`
// vertices and the X of the rest written as `absent`.
static QString territory(int present, const QString &absent = QStringLiteral("0"), int fieldCount = 29)
{
    // Fields alternate X and Y after the keyword. An absent vertex still gets its Y, and the list
    // stops at exactly fieldCount entries. The default 29 holds 14 vertices.
    QStringList fields{QStringLiteral("any")};
    for (int n = 1; fields.size() < fieldCount; ++n) {
        fields << (n <= present ? QString::number(n * 10000) : absent);
        // With an even fieldCount, the last vertex gets its X but no Y.
        if (fields.size() < fieldCount)
            fields << QString::number(n * 1000);
    }
    return fields.join(u',');
}

void TestGeometry::outlines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("vertexOrder");
    // Vertex 4's X is field 7. A zero, empty or non-numeric X there ends the outline after three
    // vertices. The closing edge always returns to vertex 1.
    QTest::newRow("triangle, field 7 zero") << territory(3) << "1-2 2-3 3-1";
    QTest::newRow("triangle, field 7 empty") << territory(3, QString()) << "1-2 2-3 3-1";
    QTest::newRow("triangle, field 7 text") << territory(3, QStringLiteral("x")) << "1-2 2-3 3-1";
    QTest::newRow("four vertices") << territory(4) << "1-2 2-3 3-4 4-1";
    // 31 fields give a fifteenth vertex, but the outline stops at fourteen.
    QTest::newRow("fourteen vertices, fifteenth ignored")
        << territory(15, QStringLiteral("0"), 31) << "1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10 10-11 11-12 12-13 13-14 14-1";
    // Replaces vertex 4's X of 40000 with 0, which cuts the outline to a triangle.
    QTest::newRow("zero X ends the chain")
        << territory(5).replace(QStringLiteral(",40000,"), QStringLiteral(",0,")) << "1-2 2-3 3-1";
    // With 28 fields, field 27 is vertex 14's X, written as 0, so it ends the outline at thirteen
    // vertices.
    QTest::newRow("thirteen vertices, 28 fields") << territory(13, QStringLiteral("0"), 28)
        << "1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10 10-11 11-12 12-13 13-1";
}

void TestGeometry::outlines()
{
    QFETCH(QString, line);
    QFETCH(QString, vertexOrder);
    SpawnRecord record;
    record.assign(line, QStringLiteral("graph.txt"), 2);
    MapGeometry map = m_map;
    RecordingCanvas canvas;
    drawOutline(map, record, canvas, Pane::Overview);

    // The expected edges, drawn through the same transforms vertex by vertex.
    QStringList expected;
    // Computes X before Y because each transform leaves its result in the shared MapGeometry.
    const auto pixel = [&](int n) {
        map.MapWorldX(n * 10000.0);
        const int x = map.PixelX;
        map.MapWorldY(n * 1000.0);
        return QStringLiteral("%1,%2").arg(x).arg(map.PixelY);
    };
    for (const QString &edge : vertexOrder.split(u' ')) {
        const QStringList ends = edge.split(u'-');
        expected << QStringLiteral("line %1 %2 65280").arg(pixel(ends[0].toInt()), pixel(ends[1].toInt()));
    }
    QCOMPARE(canvas.shapes, expected);
}

void TestGeometry::outlineErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("edgesDrawn");
    QTest::addColumn<QString>("where");
    // Before vertex 4 an empty X is a type mismatch, not an end. Edge 1-2 is already drawn by
    // then. "12abc" at vertex 4 is reported, unlike the "x" row in outlines_data. The field-count
    // rows fail after 12 edges when a needed field is missing. The overflowing X of vertex 2 fails
    // before any edge.
    QTest::newRow("vertex 3 empty") << "any,1,2,3,4,,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"
                                    << int(ErrorKind::TypeMismatch) << 1 << "field 5 \"\"";
    QTest::newRow("vertex 4 X 12abc is present but not a number")
        << "any,1,2,3,4,5,6,12abc,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"
        << int(ErrorKind::TypeMismatch) << 2 << "field 7 \"12abc\"";
    QTest::newRow("outline needs field 27") << territory(13, QStringLiteral("0"), 27)
                                            << int(ErrorKind::SubscriptOutOfRange) << 12 << "line 2";
    QTest::newRow("vertex 14 needs field 28") << territory(14, QStringLiteral("0"), 28)
                                              << int(ErrorKind::SubscriptOutOfRange) << 12 << "line 2";
    QTest::newRow("vertex overflows") << "any,1,2,7000000,4,5,6"
                                      << int(ErrorKind::Overflow) << 0 << "field 3 \"7000000\"";
}

void TestGeometry::outlineErrors()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(int, edgesDrawn);
    QFETCH(QString, where);
    SpawnRecord record;
    record.assign(line, QStringLiteral("graph.txt"), 2);
    MapGeometry map = m_map;
    RecordingCanvas canvas;
    try {
        drawOutline(map, record, canvas, Pane::Overview);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(int(error.kind()), kind);
        // Edges drawn before the error stay on the canvas, so the count shows exactly where
        // drawing stopped.
        QCOMPARE(canvas.shapes.size(), edgesDrawn);
        QVERIFY2(error.report().contains(where), qPrintable(error.report()));
    }
}

void TestGeometry::tileDrawingReadsOnlyAnyAndSin()
{
    // The title line is a record here when its keyword is "sin"; other keywords are skipped.
    SpawnFile file(QByteArray("sin,10000,-20000\r\nTotal,1\r\nComentario,x\r\nSin,1,1\r\nsin,-1040,-32838\r\n"),
                   QStringLiteral("graph.txt"));
    MapGeometry tile;
    // With width 512 and origin −40,−32838, world 10000,−20000 maps to 10040 × 512 / 32758 → 157
    // and 12838 × 512 / 32758 → 201. The spawn at −1040,−32838 maps to −16,0.
    tile.TileWidth = 512;
    tile.TileHeight = 512;
    tile.setTileOrigin(20, 17);
    SpawnRecord fields;
    RecordingCanvas canvas;
    drawSpawnOnTile(file, tile, fields, canvas, false);
    QCOMPARE(canvas.shapes, (QStringList{"line 153,201 162,201 65280", "line 157,197 157,206 65280",
                                         "line -20,0 -11,0 65280", "line -16,-4 -16,5 65280"}));
    // The record argument is left holding the last line that was read.
    QCOMPARE(fields.field(0).toString(), QStringLiteral("sin"));

    // The blank second line must throw, even though the title line before it is skipped.
    SpawnFile withEmptyLine(QByteArray("title\r\n\r\nsin,1,2"), QStringLiteral("graph.txt"));
    try {
        drawSpawnOnTile(withEmptyLine, tile, fields, canvas, false);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.report(), QStringLiteral("Subscript out of range: graph.txt line 2 is empty, field 0 is needed"));
    }
}

void TestGeometry::linePixels_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("pixels");
    // The first end is always drawn and the second never. A zero-length line still yields its
    // single point.
    QTest::newRow("rightwards") << QPoint(0, 0) << QPoint(4, 0) << "0,0 1,0 2,0 3,0";
    QTest::newRow("leftwards") << QPoint(4, 0) << QPoint(0, 0) << "4,0 3,0 2,0 1,0";
    QTest::newRow("downwards") << QPoint(2, 1) << QPoint(2, 4) << "2,1 2,2 2,3";
    QTest::newRow("upwards") << QPoint(2, 4) << QPoint(2, 1) << "2,4 2,3 2,2";
    QTest::newRow("diagonal up-left") << QPoint(3, 3) << QPoint(0, 0) << "3,3 2,2 1,1";
    QTest::newRow("one step") << QPoint(-5, 7) << QPoint(-6, 7) << "-5,7";
    QTest::newRow("no length") << QPoint(1, 1) << QPoint(1, 1) << "1,1";
}

void TestGeometry::linePixels()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QString, pixels);
    QStringList got;
    forEachLinePixel(from, to, [&](int x, int y) { got << QStringLiteral("%1,%2").arg(x).arg(y); });
    QCOMPARE(got.join(u' '), pixels);
}

void TestGeometry::linePixelsAsQtDrawsThem()
{
    // Between its ends a line is Qt's own 1-pixel line; the first end is set and the second
    // left out, whichever way it runs.
    QRandomGenerator random(17);
    for (int i = 0; i < 500; ++i) {
        const QPoint from(random.bounded(2, 62), random.bounded(2, 62));
        const QPoint to(random.bounded(2, 62), random.bounded(2, 62));
        if (from == to)
            continue;
        QImage qt(64, 64, QImage::Format_RGB32);
        qt.fill(Qt::white);
        QImage ours = qt;
        {
            QPainter painter(&qt);
            // A cosmetic, flat-capped 1-pixel pen is the line Qt draws that forEachLinePixel is
            // compared against.
            QPen pen(Qt::green, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawLine(from, to);
        }
        // Qt's endpoint handling is normalised to the helper's rule: the first end is set and the
        // second cleared to white.
        qt.setPixel(from, qRgb(0, 255, 0));
        qt.setPixel(to, qRgb(255, 255, 255));
        forEachLinePixel(from, to, [&](int x, int y) { ours.setPixel(x, y, qRgb(0, 255, 0)); });
        QVERIFY2(ours == qt, qPrintable(QStringLiteral("%1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y())));
    }
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since these tests open no windows.
QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
