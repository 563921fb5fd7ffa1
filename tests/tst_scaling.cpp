// The spawn's shapes on a scaled screen (CTest runs this at several QT_SCALE_FACTORs from 1
// to 2.5): every line is the same number of screen pixels wide wherever it falls and unbroken
// at any slope, in pure colour, and at 100% the screen shows the pane's picture pixel for pixel.
#include "app/commentbox.h"
#include "app/fonts.h"
#include "app/picturepane.h"
#include "view/windowdesign.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"
#include "geometry/shapepixels.h"
#include "geometry/spawndrawing.h"
#include "screencheck.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPolygon>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace screencheck;

namespace {

// What the screen shows of top-level `window`, in device pixels.
QImage onScreen(QWidget &window)
{
    QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || shot.width() < qRound(window.width() * window.devicePixelRatio()) - 1)
        shot = window.grab();
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// `pane` showing a plain picture of `size` with `shapes` on the run's screen; what the screen
// shows of it, in device pixels.
QImage showPlain(PicturePane &pane, QSize size, const ShapeList &shapes)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(40, 60, 80));
    pane.resize(size);
    pane.setPicture(picture, shapes.kept);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return {};
    return onScreen(pane);
}

// Distance from `p` to the segment from `a` to `b`.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// How much red ink each column of `area` (device pixels of `picture`) holds: per pixel the
// share of the way from the white ground to the red text, by how much redder than green it
// is (so the boxes' grey and black frames hold none), summed down the column and at most.
struct ColumnInk {
    QList<double> sum, most;
    double middle = 0;   // the ink's middle row, from the area's top edge, in device pixels
};
ColumnInk columnInk(const QImage &picture, const QRect &area, QColor ink)
{
    const auto redness = [](QColor c) { return double(c.red() - c.green()); };
    ColumnInk columns;
    double all = 0, rows = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        double sum = 0, most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const double share = std::clamp(redness(picture.pixelColor(x, y)) / redness(ink), 0.0, 1.0);
            sum += share;
            most = std::max(most, share);
            rows += share * (y - area.top() + 0.5);
        }
        columns.sum << sum;
        columns.most << most;
        all += sum;
    }
    columns.middle = all > 0 ? rows / all : 0;
    return columns;
}

// Where the letters of a line of text stand: `plain` is the line at 100%, `scaled` the same at
// `scale`, its first device column starting `lead` logical pixels into the line. The letters
// are the runs of columns at least half inked at 100%, parted in the middle of the gaps
// between them; a letter's place is the centre of its ink. Returns for each letter how far it
// stands, in device pixels, from its place at 100% times the scale.
QList<double> lettersOffPlace(const ColumnInk &plain, const ColumnInk &scaled, double scale, double lead)
{
    QList<double> bounds{0};
    for (qsizetype x = 1; x < plain.most.size(); ++x)
        if (plain.most[x] >= 0.5 && plain.most[x - 1] < 0.5) {
            qsizetype gap = x - 1;
            while (gap > 0 && plain.most[gap - 1] < 0.5)
                --gap;
            if (gap > 0)
                bounds << (gap + x) / 2.0;
        }
    bounds << double(plain.most.size());
    const auto centres = [&](const QList<double> &ink, double pixel, double first) {
        QList<double> weight(bounds.size() - 1), moment(bounds.size() - 1);
        for (qsizetype x = 0; x < ink.size(); ++x) {
            const double at = first + (x + 0.5) / pixel;   // logical columns
            const auto letter = std::upper_bound(bounds.begin(), bounds.end(), at) - bounds.begin() - 1;
            if (letter >= 0 && letter < weight.size()) {
                weight[letter] += ink[x];
                moment[letter] += ink[x] * at;
            }
        }
        QList<double> centre;
        for (qsizetype i = 0; i < weight.size(); ++i)
            centre << (weight[i] > 0 ? moment[i] / weight[i] : 0);
        return centre;
    };
    const QList<double> at100 = centres(plain.sum, 1, 0), atScale = centres(scaled.sum, scale, lead);
    QList<double> off;
    for (qsizetype i = 0; i < at100.size(); ++i)
        off << (atScale[i] - at100[i]) * scale;
    return off;
}

} // namespace

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void linesAlikeEverywhere_data();
    void linesAlikeEverywhere();
    void slopedEdgesUnbroken_data();
    void slopedEdgesUnbroken();
    void movedToScaledScreen_data();
    void movedToScaledScreen();
    void framesEven_data();
    void framesEven();
    void shapesOffTheTileLeftOut();
    void denseShapesScaledClean();
    void dotsSquare();
    void armsMeetTheRing();
    void shapesOnTheirMapSpotAsThePanePans();
    void lettersSpacedAsAt100_data();
    void lettersSpacedAsAt100();
    void commentLinesAsAt100();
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
    const QImage screen = onScreen(w);
    QVERIFY2(qAbs(screen.width() - 768 * scale) <= 1, qPrintable(QString::number(screen.width())));

    MapGeometry geometry;
    geometry.setMapConstants();
    // World point (worldX, worldY) to the device pixel of the screen grab that shows it.
    const auto atWorld = [&](double worldX, double worldY, double dx = 0, double dy = 0) {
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
    QStringList patterns;
    for (const auto &point : SpawnMarkers) {
        const QPointF m(point[0], point[1]);
        patterns << markerPattern(screen, atWorld(m.x(), m.y()), int(std::ceil(10 * scale)));
        for (int side : {-3, 3}) {
            const int across = widthAcross(screen, atWorld(m.x(), m.y(), side, 0), QPoint(0, 1), reach, arms);
            const int down = widthAcross(screen, atWorld(m.x(), m.y(), 0, side), QPoint(1, 0), reach, arms);
            QVERIFY2(across == width && down == width,
                     qPrintable(QStringLiteral("marker %1,%2 side %3: arms %4 and %5 pixels wide, not %6")
                                    .arg(m.x()).arg(m.y()).arg(side).arg(across).arg(down).arg(width)));
        }
    }
    for (const QString &pattern : patterns)
        QCOMPARE(pattern, patterns.first());

    // Every marker and the outline one unbroken piece each (with emphasis, the arms are red
    // and the rings green; the map has pure red of its own elsewhere).
    const QImage shapes = screen.copy(QRect(atWorld(5000, -25000), atWorld(58000, -7000)));
    QCOMPARE(pieces(shapes, Green), 5);
    QCOMPARE(pieces(shapes, Red), emphasised ? 4 : 0);

    // The outline's top edge (world Y -23000) and right edge (world X 56000), at many places.
    for (double x = 41000; x < 55000; x += 370) {
        const int thick = widthAcross(screen, atWorld(x, -23000), QPoint(0, 1), reach);
        QVERIFY2(thick == width, qPrintable(QStringLiteral("top edge at %1: %2").arg(x).arg(thick)));
    }
    for (double y = -22000; y < -12000; y += 310) {
        const int thick = widthAcross(screen, atWorld(56000, y), QPoint(1, 0), reach);
        QVERIFY2(thick == width, qPrintable(QStringLiteral("right edge at %1: %2").arg(y).arg(thick)));
    }

    // Pure colour: around the shapes nothing is a blend of the green and the map.
    QCOMPARE(blendedPixels(screen, QRect(atWorld(5000, -25000), atWorld(58000, -7000))), 0);

    if (qFuzzyCompare(scale, 1.0)) {
        // At 100% the screen is the pane's picture with its shapes, pixel for pixel.
        const QImage picture = w.Picture1->image();
        const QPoint offset = w.Picture1->pos();
        for (int y = 60; y < 480; ++y)
            for (int x = 0; x < WindowDesign::VisibleWidth; ++x)
                if (screen.pixel(x, y) != picture.pixel(x - offset.x(), y - offset.y()))
                    QFAIL(qPrintable(QStringLiteral("window pixel %1,%2 differs").arg(x).arg(y)));
    }
}

void TestScaling::slopedEdgesUnbroken_data()
{
    // Outlines in pane pixels, drawn corner to corner and back to the first as a spawn's are.
    QTest::addColumn<QPolygon>("outline");
    // Every edge in its own eighth of the compass, shallow and steep, each way round.
    const QPolygon octagon({{60, 10}, {100, 22}, {120, 60}, {108, 100}, {70, 120}, {30, 108}, {10, 70}, {22, 30}});
    QTest::newRow("octagon clockwise") << octagon;
    QPolygon reversed;
    for (auto it = octagon.rbegin(); it != octagon.rend(); ++it)
        reversed << *it;
    QTest::newRow("octagon anticlockwise") << reversed;
    // Exactly diagonal edges, where the screen's rows and columns step alike.
    QTest::newRow("diamond") << QPolygon({{70, 4}, {136, 70}, {70, 136}, {4, 70}});
    // Nearly flat and nearly upright, and a long edge just off the diagonal back.
    QTest::newRow("thin triangle") << QPolygon({{6, 6}, {134, 13}, {127, 134}});
    QTest::newRow("thin triangle reversed") << QPolygon({{127, 134}, {134, 13}, {6, 6}});
}

void TestScaling::slopedEdgesUnbroken()
{
    QFETCH(QPolygon, outline);
    // A plain picture, so that the only pure green is the outline's.
    QImage picture(140, 140, QImage::Format_RGB32);
    picture.fill(qRgb(40, 60, 80));
    PicturePane pane;
    pane.resize(picture.size());
    ShapeList shapes;
    for (int i = 0; i < outline.size(); ++i)
        shapes.drawLine(outline[i], outline[(i + 1) % outline.size()], 0x00FF00);
    pane.setPicture(picture, shapes.kept);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const qreal scale = pane.devicePixelRatio();
    const int width = qMax(1, qRound(scale));
    const QImage screen = onScreen(pane);
    QCOMPARE(screen.width(), qRound(picture.width() * scale));

    // One unbroken outline.
    QCOMPARE(pieces(screen, Green), 1);

    // Each corner at its own pixel; every green pixel near the outline.
    const auto device = [&](QPoint p) { return QPoint(int(std::floor(p.x() * scale)), int(std::floor(p.y() * scale))); };
    for (const QPoint &corner : outline)
        QVERIFY2(screen.pixel(device(corner)) == Green,
                 qPrintable(QStringLiteral("corner %1,%2 not drawn").arg(corner.x()).arg(corner.y())));
    double farthest = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixel(x, y) != Green)
                continue;
            double nearest = 1e9;
            for (int i = 0; i < outline.size(); ++i)
                nearest = std::min(nearest, distanceToSegment(QPointF(x + 0.5, y + 0.5), QPointF(outline[i]) * scale,
                                                              QPointF(outline[(i + 1) % outline.size()]) * scale));
            farthest = std::max(farthest, nearest);
        }
    QVERIFY2(farthest <= scale + width, qPrintable(QStringLiteral("a green pixel %1 from the outline").arg(farthest)));

    // Away from the corners every edge is `width` pixels across its run on the screen.
    for (int i = 0; i < outline.size(); ++i) {
        const QPoint from = device(outline[i]);
        const QPoint to = device(outline[(i + 1) % outline.size()]);
        const bool steep = std::abs(to.x() - from.x()) < std::abs(to.y() - from.y());
        const QPoint across = steep ? QPoint(1, 0) : QPoint(0, 1);
        for (double t = 0.2; t <= 0.8; t += 0.01) {
            const QPoint at(qRound(from.x() + t * (to.x() - from.x())), qRound(from.y() + t * (to.y() - from.y())));
            const int reach = int(std::ceil(2 * scale)) + 1;
            int count = 0;
            for (int d = -reach; d <= reach; ++d)
                count += screen.pixel(at + d * across) == Green;
            // All of them together, not split.
            QVERIFY2(count == width && widthAcross(screen, at, across, reach) == width,
                     qPrintable(QStringLiteral("edge %1 at %2,%3: %4 pixels across, not %5")
                                    .arg(i).arg(at.x()).arg(at.y()).arg(count).arg(width)));
        }
    }
}

void TestScaling::movedToScaledScreen_data()
{
    QTest::addColumn<bool>("emphasised");
    QTest::addColumn<bool>("tile");   // region tile 20_17 open, drawn on before the move
    QTest::newRow("map, plain markers") << false << false;
    QTest::newRow("map, emphasised markers") << true << false;
    QTest::newRow("tile, emphasised markers") << true << true;
}

void TestScaling::movedToScaledScreen()
{
    QFETCH(bool, emphasised);
    QFETCH(bool, tile);
    // CTest gives this a 100% screen and a 150% one (tests/data/offscreen-two-screens.json).
    QScreen *plain = nullptr;
    QScreen *scaled = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (qFuzzyCompare(screen->devicePixelRatio(), 1.0))
            plain = screen;
        else if (qFuzzyCompare(screen->devicePixelRatio(), 1.5))
            scaled = screen;
    }
    if (!plain || !scaled)
        QSKIP("needs a 100% screen and a 150% screen");
    // With a comment, whose font the scaled screen changes.
    const QByteArray spawn = (emphasised ? Spawn + "Total,1\r\n" : Spawn) + "Comentario,Lobo gris de las colinas\r\n";
    const auto open = [&](FormFixture &f, QScreen *screen) {
        // The shapes are drawn as the window starts, on that screen.
        QVERIFY(f.load(spawn, {QStringLiteral("vornex2")}, screen) == 0);
        if (tile) {
            // Tiles are looked up in maps/ of the working folder; a shaded one, so that the
            // scaled picture is not one colour.
            QVERIFY(QDir::setCurrent(f.folder.path()) && QDir().mkpath(QStringLiteral("maps")));
            QImage picture(1000, 1000, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, qRgb(x % 200, 90, y % 160));
            QVERIFY(picture.save(QStringLiteral("maps/20_17.jpg"), "JPEG", 95));
            QVERIFY(f.form->openTile(20, 17));
        }
        f.form->move(screen->geometry().topLeft() + QPoint(20, 20));
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    };

    FormFixture started;
    open(started, scaled);
    QCOMPARE(started.form->devicePixelRatio(), 1.5);
    const QImage expected = onScreen(*started.form);

    FormFixture moved;
    open(moved, plain);
    QCOMPARE(moved.form->devicePixelRatio(), 1.0);
    moved.form->setScreen(scaled);
    moved.form->move(scaled->geometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(moved.form->devicePixelRatio(), 1.5);
    QVERIFY(QTest::qWaitForWindowExposed(moved.form.get()));
    QImage shown;
    QTRY_VERIFY((shown = onScreen(*moved.form)).size() == expected.size());

    // Pixel for pixel what the viewer started there shows.
    int differing = 0;
    QPoint first;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, the first at %2,%3: %4 instead of %5")
                                            .arg(differing).arg(first.x()).arg(first.y())
                                            .arg(shown.pixel(first), 8, 16).arg(expected.pixel(first), 8, 16)));
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"

void TestScaling::framesEven_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("hint") << "Text2";
    QTest::newRow("comment") << "Text1";
}

void TestScaling::framesEven()
{
    // Each box's frame is equally wide on its four sides, in its own colour, and the box's
    // white ground stops inside it.
    QFETCH(QString, box);
    FormFixture f;
    QCOMPARE(f.load(Spawn + "Comentario,un comentario\r\n"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *control = box == u"Text2" ? static_cast<QWidget *>(w.Text2) : static_cast<QWidget *>(w.Text1);
    const QImage screen = onScreen(w);
    const qreal scale = w.devicePixelRatio();
    const QRect logical = control->geometry();
    const QPoint middle(int(std::floor((logical.center().x() + 0.5) * scale)), int(std::floor((logical.center().y() + 0.5) * scale)));
    const QRgb frame = control->palette().color(QPalette::Active, box == u"Text2" ? QPalette::Mid : QPalette::WindowText).rgb();
    const QRgb ground = control->palette().color(QPalette::Active, QPalette::Base).rgb();
    QVERIFY(frame != ground);
    // From the middle outwards in each direction: the ground, then the frame, then neither.
    QStringList widths;
    for (QPoint step : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        QPoint p = middle;
        while (screen.rect().contains(p) && screen.pixel(p) != frame)
            p += step;
        int width = 0;
        for (; screen.rect().contains(p) && screen.pixel(p) == frame; p += step)
            ++width;
        widths << QString::number(width);
        if (screen.rect().contains(p))
            QVERIFY2(screen.pixel(p) != ground, qPrintable(QStringLiteral("ground outside the frame at %1,%2").arg(p.x()).arg(p.y())));
    }
    const QString even = QString::number(qMax(1, qRound(scale)));
    const QString expected = QStringList{even, even, even, even}.join(u' ');
    QCOMPARE(widths.join(u' '), expected);
}

// A tile's shape list keeps only shapes that can show on it; what the pane draws and paints at
// any scale is the same as with every shape kept. Shapes around each edge of a small picture:
// lines from inside out, lines along the edges just outside, circles and markers whose centre
// is off the picture but whose ring or arms reach in.
void TestScaling::shapesOffTheTileLeftOut()
{
    const QSize size(40, 30);
    ShapeList all;
    ShapeList nearOnly(size);
    const auto draw = [&](Canvas &canvas) {
        for (int d = -9; d <= 9; ++d) {
            canvas.drawLine(QPoint(20, 15), QPoint(-d * 3, 15 + d * 2), 0x00FF00);
            canvas.drawLine(QPoint(d - 1, -1 - (d & 1)), QPoint(d + 60, -1), 0xFF);
            canvas.drawLine(QPoint(40 + (d & 3), d * 4), QPoint(41, d * 4 + 9), 0x00FF00);
            canvas.drawCircle(QPoint(-7 - (d & 1), d * 4), 7, 0x00FF00);
            canvas.beginMarker(QPoint(20 + d * 3, 33 + (d & 3)));
            canvas.drawLine(QPoint(20 + d * 3 - 4, 33 + (d & 3)), QPoint(20 + d * 3 + 4, 33 + (d & 3)), 0xFF);
            canvas.drawLine(QPoint(20 + d * 3, 29 + (d & 3)), QPoint(20 + d * 3, 37 + (d & 3)), 0xFF);
            canvas.drawCircle(QPoint(20 + d * 3, 33 + (d & 3)), 7, 0x00FF00);
            canvas.endMarker();
        }
        canvas.drawLine(QPoint(-500, -400), QPoint(-450, -420), 0xFF);
        canvas.drawCircle(QPoint(300, 300), 7, 0x00FF00);
    };
    draw(all);
    draw(nearOnly);
    QVERIFY(nearOnly.kept.size() < all.kept.size());

    QImage ground(size, QImage::Format_RGB32);
    ground.fill(qRgb(90, 60, 30));
    PicturePane withAll, withKept;
    withAll.setPicture(ground, all.kept);
    withKept.setPicture(ground, nearOnly.kept);
    QVERIFY(withKept.image() == withAll.image());
    QVERIFY(withAll.image() != ground);
    // As painted at this run's scale.
    withAll.resize(size);
    withKept.resize(size);
    QVERIFY(withKept.grab().toImage() == withAll.grab().toImage());
    for (const qreal scale : {1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0}) {
        const QRect area(QPoint(0, 0), size);
        QVERIFY2(scaledShapes(nearOnly.kept, area, scale) == scaledShapes(all.kept, area, scale),
                 qPrintable(QString::number(scale)));
    }
}

// Where shapes cover much of a block of the picture, the pane keeps a copy of the whole clean
// block instead of the pixels drawn over; painted scaled, the picture under the shapes is
// still clean: on a grey ground every device pixel is pure grey or pure shape colour, none a
// blend of the two. Half the rows of a 64-pixel block are drawn, and some pixels more.
void TestScaling::denseShapesScaledClean()
{
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb green = qRgb(0, 255, 0);
    QImage ground(100, 80, QImage::Format_RGB32);
    ground.fill(grey);
    ShapeList shapes;
    for (int y = 0; y < 64; y += 2)
        shapes.drawLine(QPoint(0, y), QPoint(63, y), 0x00FF00);
    // Each line leaves its last end out: 32 of 63 pixels, then 63 more make it past 2048.
    shapes.drawLine(QPoint(0, 1), QPoint(63, 1), 0x00FF00);
    shapes.drawLine(QPoint(0, 3), QPoint(9, 3), 0x00FF00);
    shapes.drawLine(QPoint(70, 70), QPoint(90, 75), 0x00FF00);
    PicturePane pane;
    pane.resize(ground.size());
    pane.setPicture(ground, shapes.kept);
    const QImage shown = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (qFuzzyCompare(shown.devicePixelRatio(), 1.0))
        QSKIP("the screen is not scaled: the picture is shown as drawn");
    int greens = 0, others = 0;
    for (int y = 0; y < shown.height() - 2; ++y)
        for (int x = 0; x < shown.width() - 2; ++x) {
            const QRgb c = shown.pixel(x, y);
            greens += c == green;
            others += c != green && c != grey;
        }
    QVERIFY2(others == 0, qPrintable(QStringLiteral("%1 blended pixels").arg(others)));
    QVERIFY(greens > 0);
}

void TestScaling::dotsSquare()
{
    // An outline edge from a point to itself is a dot: as many pixels across as a line is
    // wide, both ways, wherever it falls.
    ShapeList shapes;
    for (int x = 2; x < 58; x += 3)
        shapes.drawLine(QPoint(x, 3), QPoint(x, 3), 0x00FF00);
    PicturePane pane;
    const QImage screen = showPlain(pane, QSize(60, 8), shapes);
    QVERIFY(!screen.isNull());
    const qreal scale = pane.devicePixelRatio();
    const int width = qMax(1, qRound(scale));
    for (int x = 2; x < 58; x += 3) {
        const QPoint at(int(std::floor(x * scale)), int(std::floor(3 * scale)));
        const int across = widthAcross(screen, at, QPoint(1, 0), width + 2);
        const int down = widthAcross(screen, at, QPoint(0, 1), width + 2);
        QVERIFY2(across == width && down == width,
                 qPrintable(QStringLiteral("dot at %1: %2 by %3, not %4 square").arg(x).arg(across).arg(down).arg(width)));
    }
}

void TestScaling::armsMeetTheRing()
{
    // The emphasised marker at any scale as at 100%: from the point outwards each red arm runs
    // straight into the green ring, with nothing between them on any side, and the ring is as
    // thick there as a line is wide.
    ShapeList shapes;
    drawPointMarker(shapes, 19, 20, true);
    PicturePane pane;
    const QImage screen = showPlain(pane, QSize(40, 40), shapes);
    QVERIFY(!screen.isNull());
    const qreal scale = pane.devicePixelRatio();
    const int width = qMax(1, qRound(scale));
    const QPoint centre(int(std::floor(19 * scale)), int(std::floor(20 * scale)));
    for (const QPoint step : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        QPoint p = centre;
        while (screen.rect().contains(p) && screen.pixel(p) == Red)
            p += step;
        QVERIFY2(screen.rect().contains(p) && screen.pixel(p) == Green,
                 qPrintable(QStringLiteral("towards %1,%2 the arm ends at %3,%4 before anything green")
                                .arg(step.x()).arg(step.y()).arg(p.x()).arg(p.y())));
        QCOMPARE(run(screen, p, step, Green), width);
    }
}

void TestScaling::shapesOnTheirMapSpotAsThePanePans()
{
    // A line drawn along a column of the map stands on that column's own device pixels, wherever
    // the pane stands in the window: the shapes come from the same rounding as the map under
    // them, which a pan never changes.
    constexpr int Column = 50;
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    for (int y = 0; y < picture.height(); ++y)
        picture.setPixel(Column, y, qRgb(0, 0, 255));
    ShapeList shapes;
    shapes.drawLine(QPoint(Column, 10), QPoint(Column, 30), 0x00FF00);
    QWidget window;
    window.resize(160, 60);
    auto *pane = new PicturePane(&window);
    pane->resize(picture.size());
    pane->setPicture(picture, shapes.kept);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal scale = window.devicePixelRatio();
    for (int left = 0; left < 24; ++left) {
        pane->move(left, 0);
        const QImage screen = onScreen(window);
        // The map column's device pixels, and the line's, half way down the line.
        const int first = int(std::floor((left + Column) * scale)), last = int(std::ceil((left + Column + 1) * scale)) - 1;
        const int row = int(std::floor(20 * scale));
        QList<int> green;
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, row) == Green)
                green << x;
        // The map's column is where this takes it to be: the bluest pixel below the line.
        const int below = int(std::floor(50 * scale));
        int bluest = 0;
        for (int x = 1; x < screen.width(); ++x)
            if (qBlue(screen.pixel(x, below)) - qRed(screen.pixel(x, below)) > qBlue(screen.pixel(bluest, below)) - qRed(screen.pixel(bluest, below)))
                bluest = x;
        QVERIFY2(bluest >= first && bluest <= last, qPrintable(QStringLiteral("pane at %1: the map's column drawn at %2, not %3 to %4")
                                                                   .arg(left).arg(bluest).arg(first).arg(last)));
        QVERIFY2(!green.isEmpty() && green.first() >= first && green.last() <= qMax(last, first + qMax(1, qRound(scale)) - 1),
                 qPrintable(QStringLiteral("pane at %1: the line at device columns %2 to %3, the map's column at %4 to %5")
                                .arg(left).arg(green.value(0)).arg(green.value(green.size() - 1)).arg(first).arg(last)));
    }
}

// Letters at any scale keep the spacing they have at 100%, scaled: hinted one by one at the
// scaled size, glyphs snap to whole device pixels and a small font's spacing goes uneven
// ("Zoo m In" at 125%). A row of stems shows the placing alone: every stem is the same glyph,
// so wherever one stands off its place by more than the others, it was moved; the hint's and
// the comment's own texts show it as the user reads them.
void TestScaling::lettersSpacedAsAt100_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("spread");     // how far apart the letters' offsets may lie
    QTest::addColumn<double>("neighbours"); // how far apart two neighbours' offsets may lie
    // Stems stand off their places alike; letters of other shapes a little differently, as
    // their 100% shapes were hinted to whole pixels.
    QTest::newRow("hint, stems") << "Text2" << QString(36, u'l') << 0.4 << 0.4;
    QTest::newRow("hint, zoom in") << "Text2" << "Zoom In ( click Derecho )" << 1.0 << 0.6;
    QTest::newRow("hint, zoom out") << "Text2" << "Zoom Out ( click derecho )" << 1.0 << 0.6;
    QTest::newRow("comment, stems") << "Text1" << QString(40, u'l') << 0.4 << 0.4;
    QTest::newRow("comment, words") << "Text1" << "Lobo gris de las colinas, nivel 12" << 1.0 << 0.6;
}

void TestScaling::lettersSpacedAsAt100()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(double, spread);
    QFETCH(double, neighbours);
    FormFixture f;
    const bool hint = box == u"Text2";
    QCOMPARE(f.load(Spawn + (hint ? QByteArray() : "Comentario," + text.toUtf8() + "\r\n")), 0);
    Form1 &w = *f.form;
    QWidget *control = hint ? static_cast<QWidget *>(w.Text2) : static_cast<QWidget *>(w.Text1);
    if (hint)
        w.Text2->setText(text);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const qreal scale = w.devicePixelRatio();
    if (qFuzzyCompare(scale, 1.0))
        QSKIP("the screen is not scaled");
    // The box in its logical pixels; at 100% as the box paints itself on a plain screen (the
    // comment in the font it has there), at scale as the screen shows it.
    const QRect line = control->rect();
    QImage plain(control->size(), QImage::Format_RGB32);
    if (!hint)
        w.Text1->setFont(commentFont(1.0));
    control->render(&plain);
    if (!hint)
        w.Text1->setFont(commentFont(scale));
    const QRect onWindow = line.translated(control->mapTo(&w, QPoint()));
    const QRect device(QPoint(int(std::ceil(onWindow.left() * scale)), int(std::ceil(onWindow.top() * scale))),
                       QPoint(int(std::floor((onWindow.right() + 1) * scale)) - 1, int(std::floor((onWindow.bottom() + 1) * scale)) - 1));
    const QColor ink = hint ? control->palette().color(QPalette::Disabled, QPalette::Text)
                            : control->palette().color(QPalette::Active, QPalette::Text);
    const ColumnInk at100 = columnInk(plain, line, ink);
    // The line's left edge may fall inside a device pixel; the scaled columns start after it.
    const ColumnInk atScale = columnInk(onScreen(w), device, ink);
    const QList<double> off = lettersOffPlace(at100, atScale, scale, device.left() / scale - onWindow.left());
    QVERIFY2(off.size() >= text.simplified().remove(u' ').size() / 2, qPrintable(QString::number(off.size())));
    const auto [least, most] = std::minmax_element(off.begin(), off.end());
    double worstNeighbours = 0;
    for (qsizetype i = 1; i < off.size(); ++i)
        worstNeighbours = std::max(worstNeighbours, std::abs(off[i] - off[i - 1]));
    QString offsets;
    for (double d : off)
        offsets += QString::number(d, 'f', 2) + u' ';
    QVERIFY2(*most - *least <= spread, qPrintable(QStringLiteral("letters off their places by %1").arg(offsets)));
    QVERIFY2(worstNeighbours <= neighbours, qPrintable(QStringLiteral("letters off their places by %1").arg(offsets)));
    // The hint, drawn glyph by glyph, stays at its height too: the ink's middle row where the
    // 100% one is, scaled (the comment's lines are the text control's own).
    if (hint) {
        const double lower = device.top() - onWindow.top() * scale + atScale.middle - at100.middle * scale;
        QVERIFY2(std::abs(lower) <= 0.5, qPrintable(QStringLiteral("the line's middle %1 device pixels lower").arg(lower)));
    }
}

// On a scaled screen the comment's characters are spaced to the same 8 pixels as at 100%, so
// its lines break where they break at 100%: 91 characters to a line of the widest box.
void TestScaling::commentLinesAsAt100()
{
    FormFixture f;
    QCOMPARE(f.load(Spawn + "Comentario," + QByteArray(200, 'x') + "\r\n"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QTextLayout *layout = w.Text1->document()->firstBlock().layout();
    QStringList starts;
    for (int i = 0; i < layout->lineCount(); ++i)
        starts << QString::number(layout->lineAt(i).textStart());
    QCOMPARE(starts.join(u' '), QStringLiteral("0 91 182"));
    // As the screen shows it: the last line's ink ends in its 18th character cell (the text
    // starts 3 pixels into the box).
    const qreal scale = w.devicePixelRatio();
    const QImage screen = onScreen(w);
    const QRect box(w.Text1->mapTo(&w, QPoint()), w.Text1->size());
    const auto red = [&](int x, int y) {
        const QColor c = screen.pixelColor(x, y);
        return c.red() - c.green() > 128;
    };
    int lastRow = -1;
    for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale); ++y)
        for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale) && lastRow != y; ++x)
            if (red(x, y))
                lastRow = y;
    QVERIFY(lastRow >= 0);
    int right = -1;
    for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale); ++x)
        if (red(x, lastRow))
            right = x;
    const double ends = (right + 1) / scale - box.left();
    QVERIFY2(ends > 3 + 17 * WindowDesign::CommentCharacterWidth && ends <= 3 + 18 * WindowDesign::CommentCharacterWidth + 1,
             qPrintable(QStringLiteral("the last line's ink ends %1 pixels into the box").arg(ends)));
}
