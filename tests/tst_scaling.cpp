// The spawn's shapes on a scaled screen (CTest runs this at QT_SCALE_FACTOR 1, 1.25, 1.5 and
// 2): every line is the same number of screen pixels wide wherever it falls, in pure colour,
// and at 100% the screen shows the pane's picture pixel for pixel.
#include "app/picturepane.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"

#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

constexpr QRgb Green = 0xff00ff00;
constexpr QRgb Red = 0xffff0000;

// Four plain markers at different places (so at different fractions of a screen pixel) and
// a territory outline with horizontal, vertical and sloping edges.
const QByteArray Spawn = "Scaled\r\n"
                         "sin,10000,-20000\r\nsin,16150,-14100\r\nsin,22370,-20300\r\nsin,28590,-13700\r\n"
                         "any,40000,-23000,56000,-23000,56000,-11000,47000,-8000,40000,-11000,"
                         "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";

// Length of the run of `colour` pixels through `at` along `step` (one way and the other).
int run(const QImage &screen, QPoint at, QPoint step, QRgb colour)
{
    if (!screen.rect().contains(at) || screen.pixel(at) != colour)
        return 0;
    int length = 1;
    for (QPoint p = at + step; screen.rect().contains(p) && screen.pixel(p) == colour; p += step)
        ++length;
    for (QPoint p = at - step; screen.rect().contains(p) && screen.pixel(p) == colour; p -= step)
        ++length;
    return length;
}

// The run across a line near device pixel `near`: the first `colour` pixel found along
// `step` within `reach` pixels either side, measured along `step`.
int widthAcross(const QImage &screen, QPoint near, QPoint step, int reach, QRgb colour = Green)
{
    for (int d = 0; d <= reach; ++d)
        for (int sign : {1, -1}) {
            const QPoint p = near + sign * d * step;
            if (screen.rect().contains(p) && screen.pixel(p) == colour)
                return run(screen, p, step, colour);
        }
    return 0;
}

// The marker's own pixels around device pixel `near`: its red and green pixels, cut to
// their bounding box, as text.
QString markerPattern(const QImage &screen, QPoint near, int reach)
{
    QRect box;
    const QRect around(near - QPoint(reach, reach), near + QPoint(reach, reach));
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (screen.pixel(x, y) == Green || screen.pixel(x, y) == Red)
                box |= QRect(x, y, 1, 1);
    QString pattern;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            pattern += screen.pixel(x, y) == Green ? u'g' : screen.pixel(x, y) == Red ? u'r' : u'.';
        pattern += u'\n';
    }
    return pattern;
}

} // namespace

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void linesAlikeEverywhere_data();
    void linesAlikeEverywhere();
};

void TestScaling::linesAlikeEverywhere_data()
{
    QTest::addColumn<bool>("emphasised");
    QTest::newRow("plain markers") << false;
    QTest::newRow("emphasised markers") << true;
}

void TestScaling::linesAlikeEverywhere()
{
    QFETCH(bool, emphasised);
    FormFixture f;
    QCOMPARE(f.load(emphasised ? Spawn + "Total,1\r\n" : Spawn), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const qreal scale = w.devicePixelRatio();
    const int width = qMax(1, qRound(scale));
    // What the screen shows of the window, in device pixels.
    QPixmap shot = w.screen()->grabWindow(w.winId());
    if (shot.isNull() || shot.width() < qRound(768 * scale) - 1)
        shot = w.grab();
    const QImage screen = shot.toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(qAbs(screen.width() - 768 * scale) <= 1, qPrintable(QString::number(screen.width())));

    MapGeometry geometry;
    geometry.setMapConstants();
    const auto onScreen = [&](double worldX, double worldY, double dx = 0, double dy = 0) {
        geometry.MapWorldX(worldX);
        geometry.MapWorldY(worldY);
        const QPoint window = w.Picture1->mapTo(&w, QPoint(geometry.PixelX, geometry.PixelY));
        // The middle of that pane pixel's cell, moved by dx, dy pane pixels.
        return QPoint(int(std::floor((window.x() + dx + 0.5) * scale)), int(std::floor((window.y() + dy + 0.5) * scale)));
    };
    const int reach = int(std::ceil(2 * scale));

    // Each marker's arms, on both sides of the point: `width` pixels thick; and every marker
    // the same pixels.
    const QRgb arms = emphasised ? Red : Green;
    const QPointF markers[] = {{10000, -20000}, {16150, -14100}, {22370, -20300}, {28590, -13700}};
    QStringList patterns;
    for (const QPointF &m : markers) {
        patterns << markerPattern(screen, onScreen(m.x(), m.y()), int(std::ceil(10 * scale)));
        for (int side : {-3, 3}) {
            const int across = widthAcross(screen, onScreen(m.x(), m.y(), side, 0), QPoint(0, 1), reach, arms);
            const int down = widthAcross(screen, onScreen(m.x(), m.y(), 0, side), QPoint(1, 0), reach, arms);
            QVERIFY2(across == width && down == width,
                     qPrintable(QStringLiteral("marker %1,%2 side %3: arms %4 and %5 pixels wide, not %6")
                                    .arg(m.x()).arg(m.y()).arg(side).arg(across).arg(down).arg(width)));
        }
    }
    for (const QString &pattern : patterns)
        QCOMPARE(pattern, patterns.first());

    // The outline's top edge (world Y -23000) and right edge (world X 56000), at many places.
    for (double x = 41000; x < 55000; x += 370) {
        const int thick = widthAcross(screen, onScreen(x, -23000), QPoint(0, 1), reach);
        QVERIFY2(thick == width, qPrintable(QStringLiteral("top edge at %1: %2").arg(x).arg(thick)));
    }
    for (double y = -22000; y < -12000; y += 310) {
        const int thick = widthAcross(screen, onScreen(56000, y), QPoint(1, 0), reach);
        QVERIFY2(thick == width, qPrintable(QStringLiteral("right edge at %1: %2").arg(y).arg(thick)));
    }

    // Pure colour: around the shapes nothing is a blend of the green and the map.
    const QRect around(onScreen(5000, -25000), onScreen(58000, -7000));
    int blended = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            if ((c != Green && qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90)
                || (c != Red && qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90))
                ++blended;
        }
    QCOMPARE(blended, 0);

    if (qFuzzyCompare(scale, 1.0)) {
        // At 100% the screen is the pane's picture with its shapes, pixel for pixel.
        const QImage picture = w.Picture1->image();
        const QPoint offset = w.Picture1->pos();
        for (int y = 60; y < 480; ++y)
            for (int x = 0; x < Form1::VisibleWidth; ++x)
                if (screen.pixel(x, y) != picture.pixel(x - offset.x(), y - offset.y()))
                    QFAIL(qPrintable(QStringLiteral("window pixel %1,%2 differs").arg(x).arg(y)));
    }
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
