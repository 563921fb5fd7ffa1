// The demo's region tiles, cut by the map generator, against the rule a right-click uses.
#include "geometry/mapgeometry.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestMapgen : public QObject {
    Q_OBJECT

private slots:
    void tilesCutWhereClicksGo();
};

void TestMapgen::tilesCutWhereClicksGo()
{
    // A map whose every pixel is black or white by the region a click on it opens, as a
    // checkerboard: a tile cut one pixel off shows its neighbour's colour along that edge.
    const auto shade = [](int column, int row) { return (column + row) % 2 ? 255 : 0; };
    QImage map(MapPixelWidth, MapPixelHeight, QImage::Format_RGB32);
    for (int y = 0; y < MapPixelHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(map.scanLine(y));
        for (int x = 0; x < MapPixelWidth; ++x) {
            const int v = shade(TileColumnAt(float(x)), TileRowAt(float(y)));
            line[x] = qRgb(v, v, v);
        }
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString mapPath = folder.filePath(QStringLiteral("map.png"));
    QVERIFY(map.save(mapPath));

    constexpr int Size = 256;
    QProcess mapgen;
    mapgen.start(QStringLiteral(MAPGEN_PATH),
                 {QStringLiteral("tiles"), mapPath, folder.filePath(QStringLiteral("maps")), QString::number(Size)});
    QVERIFY(mapgen.waitForFinished(120000));
    QCOMPARE(mapgen.exitCode(), 0);

    for (int c = FirstRegionColumn; c < FirstRegionColumn + RegionColumns; ++c) {
        for (int r = FirstRegionRow; r < FirstRegionRow + RegionRows; ++r) {
            const QString name = regionName(qint16(c), qint16(r));
            const QImage tile(regionTilePath(folder.filePath(QStringLiteral("maps")), qint16(c), qint16(r)));
            QCOMPARE(tile.size(), QSize(Size, Size));
            // The outermost pixels all round, but for the name in the bottom-right corner.
            for (int i = 0; i < Size; ++i) {
                for (const QPoint at : {QPoint(i, 0), QPoint(0, i), QPoint(i, Size - 1), QPoint(Size - 1, i)}) {
                    if (at.x() > Size / 2 && at.y() > Size * 3 / 4)
                        continue;
                    if (qAbs(qGray(tile.pixel(at)) - shade(c, r)) > 48)
                        QFAIL(qPrintable(QStringLiteral("tile %1 at %2, %3 is grey %4")
                                             .arg(name).arg(at.x()).arg(at.y()).arg(qGray(tile.pixel(at)))));
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestMapgen)
#include "tst_mapgen.moc"
