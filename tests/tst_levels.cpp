// Zoom levels: the world map and a tile stepped out to the whole picture and back in, by the
// keys and by Ctrl+wheel, as the window shows them.
#include "windowtest.h"

#include "geometry/shapepixels.h"
#include "view/exporter.h"
#include "view/windowdesign.h"
#include "view/zoomlevels.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>

#include <set>

namespace {

// A territory outline and two points far from it and from each other.
const QByteArray Spawn = "Lobo\r\nany,4200,-21500,9800,-24800,16400,-23100,19800,-17600,17200,-11900,10900,-9800,5600,"
                         "-13200,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\nsin,24600,-3900\r\nsin,-30000,60000\r\n";

QImage rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestLevels : public WindowTest {
    Q_OBJECT

private slots:
    void levelsOfAPicture_data();
    void levelsOfAPicture();
    void eachLevelShowsTheScaledPicture();
    void outAndBackInGivesTheSameView();
    void wheelKeepsThePointUnderThePointer();
    void wholeLevelOpensTheTileUnderThePointer();
    void pinchStepsOnceItAddsUpToANotch();
    void handedOverSpawnStartsAtFull();
    void exporterWritesWhatShows();

private:
    // The window's shown area (the panes' part of it), as the screen has it, without the hint
    // box that stands over the pane and names the way a right-click goes.
    QImage shown() const { return withoutHint(m_f->form->grab(QRect(QPoint(0, 0), WindowDesign::ShownArea)).toImage()); }
    QImage withoutHint(const QImage &image) const
    {
        QImage blanked = rgb32(image);
        for (int y = 0; y < blanked.height(); ++y)
            for (int x = 0; x < blanked.width(); ++x)
                if (m_f->form->Text2->geometry().contains(x, y))
                    blanked.setPixel(x, y, qRgb(255, 0, 255));
        return blanked;
    }
    void keys(QKeySequence sequence) { QTest::keySequence(window(), sequence); }
    // Ctrl+wheel turned by `angle` eighths of a degree with the pointer at window pixel `at`.
    void ctrlWheel(QPoint at, int angle)
    {
        QWidget *target = m_f->form->childAt(at);
        QWidget *receiver = target ? target : m_f->form.get();
        const QPointF local = receiver->mapFrom(m_f->form.get(), QPointF(at));
        QWheelEvent event(local, m_f->form->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &event);
    }
    // What Ctrl+Shift+C copies with the pointer at window pixel `at`: "X, Y" in world units.
    QPointF worldUnder(QPoint at)
    {
        QCursor::setPos(m_f->form->mapToGlobal(at));
        keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
        const QStringList parts = QGuiApplication::clipboard()->text().split(QStringLiteral(", "));
        return parts.size() == 2 ? QPointF(parts[0].toDouble(), parts[1].toDouble()) : QPointF(qQNaN(), qQNaN());
    }
};

void TestLevels::levelsOfAPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QSize>("whole");   // the whole picture's size, or none
    // The world map: the whole of it 496 pixels high, as many as show above the bar.
    QTest::newRow("world map") << QSize(1808, 2616) << QStringList{"100%", "50%", "25%", "whole"} << QSize(342, 496);
    QTest::newRow("8192 tile") << QSize(8192, 8192) << QStringList{"100%", "50%", "25%", "whole"} << QSize(496, 496);
    // 25% is smaller than the whole picture's 48%: left out.
    QTest::newRow("1024 tile") << QSize(1024, 1024) << QStringList{"100%", "50%", "whole"} << QSize(496, 496);
    // Wide: the width decides.
    // Exactly 25% wide: that is the whole picture's level.
    QTest::newRow("wide tile") << QSize(3004, 500) << QStringList{"100%", "50%", "whole"} << QSize(751, 125);
    QTest::newRow("wide tile, whole") << QSize(3005, 500) << QStringList{"100%", "50%", "25%", "whole"} << QSize(751, 124);
    QTest::newRow("just too high") << QSize(751, 497) << QStringList{"100%", "whole"} << QSize(749, 496);
    QTest::newRow("fits") << QSize(751, 496) << QStringList{"100%"} << QSize();
    QTest::newRow("small tile") << QSize(200, 100) << QStringList{"100%"} << QSize();
}

void TestLevels::levelsOfAPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QStringList, names);
    QFETCH(QSize, whole);
    QStringList got;
    const std::vector<ZoomLevel> levels = zoomLevels(picture);
    for (const ZoomLevel &level : levels)
        got << level.name();
    QCOMPARE(got, names);
    if (whole.isValid())
        QCOMPARE(levels.back().sizeOf(picture), whole);
}

void TestLevels::eachLevelShowsTheScaledPicture()
{
    // At each level the window shows the 100% picture without its shapes scaled smoothly,
    // the outlines through the scaled corners and every marker at its full size; Ctrl+C copies
    // what shows. The whole map shows every corner, with nothing to scroll.
    open(Spawn);
    PicturePane *map = m_f->form->Picture1;
    const SpawnPicture &full = map->picture();
    const QImage clean = full.withoutShapes(full.image().rect());
    const QImage atFull = full.image();
    // Each marker's pixels at 100%, around its point; the outline's corners.
    std::map<std::pair<int, int>, std::vector<std::pair<QPoint, QRgb>>> markers;
    std::vector<std::pair<QPoint, QRgb>> corners;
    std::set<QRgb> colours;
    for (const PaneShape &shape : full.shapes()) {
        colours.insert(fromBgr(shape.colour));
        if (!shape.inMarker) {
            corners.emplace_back(shape.from, fromBgr(shape.colour));
            continue;
        }
        auto &pixels = markers[{shape.centre.x(), shape.centre.y()}];
        const QRect around = shape.bounds() & atFull.rect();
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (atFull.pixel(x, y) != clean.pixel(x, y))
                    pixels.emplace_back(QPoint(x, y) - shape.centre, atFull.pixel(x, y));
    }
    QCOMPARE(markers.size(), size_t(2));
    QVERIFY(corners.size() >= 4);

    const QList<std::pair<QString, QSize>> steps{{"50%", {904, 1308}}, {"25%", {452, 654}}, {"whole", {342, 496}}};
    for (const auto &[name, size] : steps) {
        keys(QKeySequence::ZoomOut);
        QCOMPARE(map->level().name(), name);
        QCOMPARE(map->size(), size);
        checkInvariant(map, m_f->form->HScroll1, m_f->form->VScroll1);
        const double scale = double(size.height()) / atFull.height();
        const QImage scaled = rgb32(clean.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const QImage screen = shown();
        const QPoint corner = map->pos();
        // The picture scaled, wherever no shape is drawn.
        int differing = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QPoint at = QPoint(x, y) - corner;
                if (screen.pixel(x, y) == qRgb(255, 0, 255))   // the hint box
                    continue;
                const QRgb expected = scaled.rect().contains(at) ? scaled.pixel(at) : screen.pixel(screen.width() - 1, 0);
                if (screen.pixel(x, y) != expected) {
                    ++differing;
                    QVERIFY2(colours.count(screen.pixel(x, y) | 0xff000000u), qPrintable(QStringLiteral("%1 at %2,%3").arg(name).arg(x).arg(y)));
                }
            }
        QVERIFY(differing > 0);
        // The point's pixel at this level: the one its centre falls in.
        const auto toLevel = [&](QPoint p) { return QPoint(int(std::floor((p.x() + 0.5) * scale)), int(std::floor((p.y() + 0.5) * scale))); };
        for (const auto &[centre, pixels] : markers) {
            const QPoint at = toLevel(QPoint(centre.first, centre.second)) + corner;
            for (const auto &[offset, colour] : pixels)
                if (QRect(QPoint(0, 0), screen.size()).contains(at + offset))
                    QCOMPARE(screen.pixel(at + offset), colour);
        }
        for (const auto &[vertex, colour] : corners)
            if (QRect(QPoint(0, 0), screen.size()).contains(toLevel(vertex) + corner))
                QCOMPARE(screen.pixel(toLevel(vertex) + corner), colour);
        m_f->form->HScroll1->setFocus();
        QTest::keySequence(window(), QKeySequence(Qt::CTRL | Qt::Key_C));
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(withoutHint(copied), screen.copy(QRect(QPoint(0, 0), copied.size())));
    }
    // The whole map: every corner shows, nothing scrolls.
    QCOMPARE(map->pos(), QPoint(0, 0));
    QCOMPARE(m_f->form->HScroll1->maximum(), 0);
    QCOMPARE(m_f->form->VScroll1->maximum(), 0);
    QVERIFY(QRect(QPoint(0, 0), WindowDesign::ShownArea).contains(map->geometry()));
    // No level past the whole picture.
    keys(QKeySequence::ZoomOut);
    QCOMPARE(map->level().name(), QStringLiteral("whole"));
}

void TestLevels::outAndBackInGivesTheSameView()
{
    // Out and back in, by Ctrl+wheel at a point and by the keys, gives the same view pixel for
    // pixel, near the map's edge too; Ctrl+0 goes straight back to 100%.
    open(Spawn);
    const QImage start = shown();
    const QPoint maxima(m_f->form->HScroll1->maximum(), m_f->form->VScroll1->maximum());
    for (const QPoint at : {QPoint(100, 80), QPoint(700, 450), QPoint(375, 248)}) {
        ctrlWheel(at, -120);
        QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("50%"));
        ctrlWheel(at, 120);
        QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("100%"));
        QCOMPARE(shown(), start);
    }
    // Two levels out and in: the first step leaves the pane held at the map's left edge.
    m_f->form->HScroll1->setValue(40);
    const QImage nearEdge = shown();
    ctrlWheel(QPoint(600, 200), -240);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("25%"));
    ctrlWheel(QPoint(600, 200), 240);
    QCOMPARE(shown(), nearEdge);
    // A fine wheel's parts add up to a notch.
    for (int i = 0; i < 3; ++i)
        ctrlWheel(QPoint(300, 300), -40);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("50%"));
    ctrlWheel(QPoint(300, 300), 120);
    QCOMPARE(shown(), nearEdge);
    // The keys, about the centre of the view.
    keys(QKeySequence::ZoomOut);
    keys(QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("25%"));
    keys(QKeySequence::ZoomIn);
    keys(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("100%"));
    QCOMPARE(shown(), nearEdge);
    keys(QKeySequence::ZoomOut);
    keys(QKeySequence::ZoomOut);
    keys(QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(shown(), nearEdge);
    checkInvariant(m_f->form->Picture1, m_f->form->HScroll1, m_f->form->VScroll1);
    QCOMPARE(QPoint(m_f->form->HScroll1->maximum(), m_f->form->VScroll1->maximum()), maxima);
}

void TestLevels::wheelKeepsThePointUnderThePointer()
{
    // Ctrl+wheel keeps the world point under the pointer: Ctrl+Shift+C gives it within a pixel
    // of the coarser level.
    // The view stands where 50% can keep the point on both axes.
    open(Spawn);
    m_f->form->HScroll1->setValue(600);
    m_f->form->VScroll1->setValue(1000);
    const QPoint at(520, 140);
    const QPointF before = worldUnder(at);
    const double worldPerMapPixel = std::abs(m_f->form->state().worldAtMapPixel(QPointF(1, 0)).x()
                                             - m_f->form->state().worldAtMapPixel(QPointF(0, 0)).x());
    ctrlWheel(at, -120);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("50%"));
    const QPointF after = worldUnder(at);
    QVERIFY2(std::abs(after.x() - before.x()) <= 2 * worldPerMapPixel && std::abs(after.y() - before.y()) <= 2 * worldPerMapPixel,
             qPrintable(QStringLiteral("%1,%2 then %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    ctrlWheel(at, 120);
    QCOMPARE(worldUnder(at), before);

    // Out about one point near the map's left edge, where the bar holds the pane, then in
    // about another: the point under the second stays, not the first's.
    m_f->form->HScroll1->setValue(40);
    ctrlWheel(QPoint(600, 200), -120);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("50%"));
    const QPoint other(100, 300);
    const QPointF zoomedOut = worldUnder(other);
    ctrlWheel(other, 120);
    const QPointF zoomedIn = worldUnder(other);
    QVERIFY2(std::abs(zoomedIn.x() - zoomedOut.x()) <= 2 * worldPerMapPixel
                 && std::abs(zoomedIn.y() - zoomedOut.y()) <= 2 * worldPerMapPixel,
             qPrintable(QStringLiteral("%1,%2 then %3,%4").arg(zoomedOut.x()).arg(zoomedOut.y()).arg(zoomedIn.x()).arg(zoomedIn.y())));

    // A tooltip open over the map goes with the level it spoke of.
    QHelpEvent help(QEvent::ToolTip, QPoint(300, 200), m_f->form->Picture1->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(m_f->form->Picture1, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    keys(QKeySequence::ZoomOut);
    QTRY_VERIFY(!QToolTip::isVisible());

    // At the whole map, Ctrl+Shift+C with the pointer beside the map gives a place on it: the
    // centre of what shows of the map.
    keys(QKeySequence::ZoomOut);
    keys(QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("whole"));
    const QRect mapShown = m_f->form->Picture1->geometry() & QRect(0, 0, WindowDesign::VisibleWidth, WindowDesign::VisibleHeight);
    QCOMPARE(worldUnder(QPoint(700, 100)), worldUnder(mapShown.center()));
}

void TestLevels::wholeLevelOpensTheTileUnderThePointer()
{
    // At the whole level a right-click opens the tile of the region under the pointer, by the
    // click rule on the map pixel there; the return gives the whole level back pixel for pixel.
    open(Spawn);
    for (int i = 0; i < 3; ++i)
        keys(QKeySequence::ZoomOut);
    PicturePane *map = m_f->form->Picture1;
    QCOMPARE(map->level().name(), QStringLiteral("whole"));
    const QImage whole = shown();
    // The middle of region 20_17 at 100%, and where it shows now.
    const QRect region = regionRect(20, 17);
    const double scale = double(map->height()) / MapPixelHeight;
    const QPoint at(int(region.center().x() * scale), int(region.center().y() * scale));
    writeTile(QStringLiteral("20_17"), QSize(900, 700));
    // The tooltip there names the region and the level.
    QVERIFY2(pointerText(*m_f->form, map, at).endsWith(QStringLiteral(" \u00b7 region 20_17 \u00b7 whole")),
             qPrintable(pointerText(*m_f->form, map, at)));
    click(onWindow(map, at), Qt::RightButton);
    QTRY_COMPARE(m_f->form->tileName(), QStringLiteral("20_17"));
    // The tile opens at 100%, and has levels of its own.
    QCOMPARE(m_f->form->Picture2->level().name(), QStringLiteral("100%"));
    keys(QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture2->level().name(), QStringLiteral("whole"));
    QCOMPARE(m_f->form->Picture2->size(), QSize(637, 496));
    QCOMPARE(m_f->form->HScroll2->maximum(), 0);
    click(QPoint(100, 100), Qt::RightButton);
    QTRY_VERIFY(map->isVisible());
    QCOMPARE(map->level().name(), QStringLiteral("whole"));
    QCOMPARE(shown(), whole);
}

void TestLevels::pinchStepsOnceItAddsUpToANotch()
{
    // A touchpad's pinch, as Qt delivers it on Linux: a level once its scale adds up.
    open(Spawn);
    PicturePane *map = m_f->form->Picture1;
    const QPointF at = m_f->form->mapToGlobal(QPointF(300, 200));
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, map->mapFromGlobal(at), map->mapFromGlobal(at),
                                  at, value, QPointF());
        QApplication::sendEvent(map, &event);
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, -0.1);
    QCOMPARE(map->level().name(), QStringLiteral("100%"));
    pinch(Qt::ZoomNativeGesture, -0.2);
    QCOMPARE(map->level().name(), QStringLiteral("50%"));
    pinch(Qt::EndNativeGesture, 0);
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.5);
    QCOMPARE(map->level().name(), QStringLiteral("100%"));
}

void TestLevels::handedOverSpawnStartsAtFull()
{
    // A spawn handed over starts at 100%, as a fresh start-up, on the map and from a tile.
    open(Spawn);
    const QImage start = shown();
    keys(QKeySequence::ZoomOut);
    m_f->form->takeHandedOverSpawn();
    QTRY_COMPARE(m_f->form->Picture1->level().name(), QStringLiteral("100%"));
    QCOMPARE(shown(), start);
    checkInvariant(m_f->form->Picture1, m_f->form->HScroll1, m_f->form->VScroll1);
}

void TestLevels::exporterWritesWhatShows()
{
    // spawnmap-export --zoom writes, at each level, the picture the window shows and Ctrl+C
    // copies: with --view the start-up view stepped out by the keys, without it the whole
    // picture at that level; a tile's too. A level the tile does not have is named.
    open(Spawn);
    ExportOptions options;
    options.graphPath = m_f->form->graphPath();
    PicturePane *map = m_f->form->Picture1;
    const QImage world = map->image();
    const auto exported = [&](const QString &zoom, bool view, std::optional<QString> tile = {}) {
        ExportOptions asked = options;
        asked.zoom = zoom;
        asked.view = view;
        asked.tile = tile;
        QString error;
        const QImage picture = renderExport(asked, m_f->worldMap(), error);
        return picture.isNull() ? QImage() : rgb32(picture);
    };
    for (const QString zoom : {"50", "25", "whole"}) {
        keys(QKeySequence::ZoomOut);
        m_f->form->HScroll1->setFocus();
        keys(QKeySequence(Qt::CTRL | Qt::Key_C));
        const QImage copied = rgb32(QGuiApplication::clipboard()->image());
        QCOMPARE(exported(zoom, true), copied);
        QCOMPARE(withoutHint(copied), shown().copy(QRect(QPoint(0, 0), copied.size())));
        QCOMPARE(exported(zoom, false), rgb32(map->picture().image()));
    }
    keys(QKeySequence(Qt::CTRL | Qt::Key_0));
    writeTile(QStringLiteral("20_17"), QSize(1200, 1100), QColor(40, 90, 160));
    QVERIFY(m_f->form->openTile(20, 17));
    keys(QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture2->level().name(), QStringLiteral("50%"));
    QCOMPARE(exported(QStringLiteral("50"), false, QStringLiteral("20_17")), rgb32(m_f->form->Picture2->picture().image()));
    keys(QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture2->level().name(), QStringLiteral("whole"));
    QCOMPARE(exported(QStringLiteral("whole"), false, QStringLiteral("20_17")), rgb32(m_f->form->Picture2->picture().image()));
    ExportOptions missing = options;
    missing.tile = QStringLiteral("20_17");
    missing.zoom = QStringLiteral("25");
    QString error;
    QVERIFY(renderExport(missing, m_f->worldMap(), error).isNull());
    QCOMPARE(error, QStringLiteral("Tile 20_17 has no level 25%: its levels are 100%, 50%, whole"));
}

QTEST_MAIN(TestLevels)
#include "tst_levels.moc"
