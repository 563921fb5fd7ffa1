// The region zoom without a window: what it gives the view switch, and its first error.
#include "view/tilezoom.h"
#include "spawn/spawnerror.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray encoded(QSize size, const char *format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(100, 120, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A JPEG of `size` that says it is to be shown turned a quarter round.
QByteArray turnedJpeg(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(100, 120, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    writer.write(picture);
    return bytes;
}

// A PNG whose header reads fine and whose picture data cannot be decoded.
QByteArray corruptPng(QSize size)
{
    QByteArray bytes = encoded(size, "PNG");
    const qsizetype data = bytes.indexOf("IDAT") + 4;
    for (qsizetype i = data; i < data + 16; ++i)
        bytes[i] = '\x5a';
    return bytes;
}

// An icon file whose directory says 16 by 16 around a PNG of `size`.
QByteArray mislabelledIcon(QSize size)
{
    const QByteArray png = encoded(size, "PNG");
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(1);
    out << quint8(16) << quint8(16) << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(png.size())
        << quint32(6 + 16);
    return bytes + png;
}

} // namespace

class TestTileZoom : public QObject {
    Q_OBJECT

private slots:
    void zoom_data();
    void zoom();
    void spawnNotAFile();
};

void TestTileZoom::zoom_data()
{
    QTest::addColumn<QByteArray>("tile");    // bytes of maps/20_17.jpg; null: no such file
    QTest::addColumn<QByteArray>("graph");   // graph.txt at the zoom; null: removed
    QTest::addColumn<QString>("report");     // the first error; empty: the tile is shown
    QTest::addColumn<QSize>("size");         // the tile as shown
    QTest::addColumn<QPoint>("maxima");      // of the tile's scroll bars

    const QByteArray spawn = "T\r\nsin,10000,-20000\r\nany,-30,-32000,30000,-31000,20000,-2000,0,0\r\n";
    const QByteArray malformed = "T\r\nsin,1,x\r\n";
    QTest::newRow("tile") << encoded(QSize(1000, 900), "JPEG") << spawn << QString() << QSize(1000, 900) << QPoint(249, 404);
    QTest::newRow("smaller than the view") << encoded(QSize(300, 200), "JPEG") << spawn << QString() << QSize(300, 200)
                                           << QPoint(-451, -296);
    QTest::newRow("decodes to another size than its header says")
        << mislabelledIcon(QSize(800, 600)) << spawn << QString() << QSize(800, 600) << QPoint(49, 104);
    // Its size from the header is turned as the picture will be.
    QTest::newRow("turned a quarter round") << turnedJpeg(QSize(600, 1200)) << spawn << QString() << QSize(1200, 600)
                                            << QPoint(449, 104);
    // The header's size alone decides: the picture is never decoded.
    QTest::newRow("oversized and undecodable")
        << corruptPng(QSize(40000, 8)) << spawn
        << "Overflow: maps/20_17.jpg gives a tile scroll maximum 39249, outside -32768..32767" << QSize() << QPoint();
    QTest::newRow("no tile file") << QByteArray() << spawn << QString() << QSize() << QPoint();
    QTest::newRow("not a picture") << QByteArray("not a picture") << spawn
                                   << "Bad picture: maps/20_17.jpg cannot be read as a picture" << QSize() << QPoint();
    QTest::newRow("header reads, picture does not")
        << corruptPng(QSize(800, 600)) << spawn << "Bad picture: maps/20_17.jpg cannot be decoded" << QSize() << QPoint();
    QTest::newRow("decoding error before the spawn's")
        << corruptPng(QSize(800, 600)) << malformed << "Bad picture: maps/20_17.jpg cannot be decoded" << QSize() << QPoint();
    QTest::newRow("spawn error") << encoded(QSize(800, 600), "JPEG") << malformed
                                 << "Type mismatch: graph.txt line 2, field 2 \"x\" is not a number" << QSize() << QPoint();
    QTest::newRow("graph.txt removed") << encoded(QSize(800, 600), "JPEG") << QByteArray()
                                       << "File not found: cannot find %1/graph.txt" << QSize() << QPoint();
}

void TestTileZoom::zoom()
{
    QFETCH(QByteArray, tile);
    QFETCH(QByteArray, graph);
    QFETCH(QString, report);
    QFETCH(QSize, size);
    QFETCH(QPoint, maxima);
    if (QByteArray(QTest::currentDataTag()).startsWith("decodes to another size")
        && !QImageReader::supportedImageFormats().contains("ico"))
        QSKIP("this Qt reads no icon files");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir::setCurrent(folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    if (!tile.isNull()) {
        QFile file(QStringLiteral("maps/20_17.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(tile);
    }
    const QString graphPath = folder.filePath(QStringLiteral("graph.txt"));
    if (!graph.isNull()) {
        QFile file(graphPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(graph);
    }

    WindowState state;
    state.SingleTotal = 1;
    int decodings = 0;
    std::optional<ZoomedTile> zoomed;
    try {
        zoomed = openRegionTile(state, 20, 17, QStringLiteral("maps"), graphPath, [&] { ++decodings; });
        QVERIFY2(report.isEmpty(), "no error");
    } catch (const SpawnError &error) {
        QVERIFY2(!report.isEmpty(), qPrintable(error.report()));
        const QString expected = QDir::toNativeSeparators(report.contains(u'%') ? report.arg(folder.path()) : report);
        QVERIFY2(error.report().startsWith(expected), qPrintable(error.report()));
    }
    // The chosen tile is kept whatever comes of it.
    QCOMPARE(state.AnchorX, qint16(20));
    QCOMPARE(state.AnchorY, qint16(17));
    QCOMPARE(decodings, tile.isNull() ? 0 : 1);
    if (!report.isEmpty())
        return;
    QCOMPARE(zoomed.has_value(), !tile.isNull());
    if (!zoomed)
        return;
    QCOMPARE(zoomed->picture.size(), size);
    QCOMPARE(QSize(zoomed->state.TileWidth, zoomed->state.TileHeight), size);
    QCOMPARE(QPoint(zoomed->hScrollMax, zoomed->vScrollMax), maxima);
    QCOMPARE(zoomed->state.TileOriginX, -40.0);
    QCOMPARE(zoomed->state.TileOriginY, -32838.0);
    QCOMPARE(zoomed->name, QStringLiteral("20_17"));
    // The point's emphasised marker at the tile's own scale, as its first shape.
    MapGeometry at = zoomed->state;
    at.TileWorldX(10000);
    at.TileWorldY(-20000);
    QVERIFY(!zoomed->shapes.empty());
    QCOMPARE(zoomed->shapes.front().from, QPoint(at.TilePixelX - 6, at.TilePixelY));
    QCOMPARE(zoomed->shapes.front().colour, 255);
}

void TestTileZoom::spawnNotAFile()
{
    // graph.txt turned into a named pipe since start-up is reported, not waited on.
    QTemporaryDir folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    QVERIFY(QImage::fromData(encoded(QSize(800, 600), "JPEG")).save(QStringLiteral("maps/20_17.jpg")));
    const QString graph = folder.filePath(QStringLiteral("graph.txt"));
    if (QProcess::execute(QStringLiteral("mkfifo"), {graph}) != 0)
        QSKIP("no named pipes here");
    WindowState state;
    try {
        openRegionTile(state, 20, 17, QStringLiteral("maps"), graph);
        QFAIL("no error");
    } catch (const SpawnError &error) {
        QCOMPARE(error.report(), QStringLiteral("File access error: cannot read %1 (it is a named pipe, not a file)")
                                     .arg(QDir::toNativeSeparators(graph)));
    }
}

QTEST_GUILESS_MAIN(TestTileZoom)
#include "tst_tilezoom.moc"
