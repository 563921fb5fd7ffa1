#include "app/commentbox.h"
#include "app/picturepane.h"
#include "app/sharing.h"
#include "app/tilepicture.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImageWriter>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

// Drives the real window with mouse and wheel events sent to its top-level QWindow, so that
// they go through Qt's routing and mouse grab.
class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void overviewDragSteps();
    void dragReachesVerticalEdgeExactly();
    void diagonalDragAgainstTopEdge();
    void verticalBarWrittenFirst();
    void moveWithoutPressDoesNothing();
    void zoomCorners_data();
    void zoomCorners();
    void missingTileChangesOnlyAnchors();
    void zoomOpensTileWithSpawn();
    void tileDragBounds_data();
    void tileDragBounds();
    void secondZoomStartsAfresh();
    void graphChangedSinceStartup();
    void returnRestoresOverview();
    void rightClickDuringLeftDrag();
    void returnDuringLeftDrag();
    void hintPaintedWhole();
    void barKeys_data();
    void barKeys();
    void barsHaveNoContextMenu();
    void focusFollowsTheView_data();
    void focusFollowsTheView();
    void truncatedTileShowsWhatDecodes();
    void realWorldTiles_data();
    void realWorldTiles();
    void headerDecidesZoom();
    void zoomErrors_data();
    void zoomErrors();
    void bigTileOpens();
    void wheelMovesTheBars();
    void wheelPartsAndPixels();
    void keysZoomAndReturn_data();
    void keysZoomAndReturn();
    void pointerTooltip();
    void reportEndsDrag();
    void wheelOverEveryControl_data();
    void wheelOverEveryControl();
    void busyPointerDuringZoom();
    void windowAliveDuringLongZoom_data();
    void windowAliveDuringLongZoom();
    void giveUpAnswersAtOnce();
    void releaseDuringZoom_data();
    void releaseDuringZoom();
    void copyViewAndPosition();
    void copyCommentText();
    void zoomBeforeFirstActivation();

private:
    // A shown window on the demo-like spawn, with the working folder holding maps/.
    void open(const QByteArray &graph = "T\r\nsin,10000,-20000\r\n");
    QWindow *window() const { return m_f->form->windowHandle(); }
    // Window pixels of pane pixel `at`.
    QPoint onWindow(PicturePane *pane, QPoint at) const { return pane->mapTo(m_f->form.get(), at); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(window(), button, {}, at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseRelease(window(), button, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(window(), at); }
    void click(QPoint at, Qt::MouseButton button) { press(at, button); release(at, button); }
    void writeTile(const QString &name, QSize size, QColor colour = QColor(128, 128, 128));
    void checkInvariant(PicturePane *pane, QScrollBar *h, QScrollBar *v);

    std::unique_ptr<FormFixture> m_f;
};

void TestNavigation::init()
{
    m_f.reset();
}

void TestNavigation::cleanup()
{
    // A zoom given up ends its decoding behind the test's back: before the next test.
    TileDecoding::waitForGivenUp();
}

void TestNavigation::open(const QByteArray &graph)
{
    m_f = std::make_unique<FormFixture>();
    QVERIFY(QDir::setCurrent(m_f->folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    QCOMPARE(m_f->load(graph), 0);
    m_f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f->form.get()));
}

void TestNavigation::writeTile(const QString &name, QSize size, QColor colour)
{
    QImage tile(size, QImage::Format_RGB32);
    tile.fill(colour);
    QVERIFY(tile.save(QStringLiteral("maps/%1.jpg").arg(name), "JPEG", 95));
}

void TestNavigation::checkInvariant(PicturePane *pane, QScrollBar *h, QScrollBar *v)
{
    QCOMPARE(pane->pos(), QPoint(-h->value(), -v->value()));
    QCOMPARE(pane->left(), float(-h->value()));
    QCOMPARE(pane->top(), float(-v->value()));
}

void TestNavigation::overviewDragSteps()
{
    open();
    Form1 &w = *m_f->form;
    w.HScroll1->setValue(5);
    w.VScroll1->setValue(100);
    QCOMPARE(w.Picture1->pos(), QPoint(-5, -100));
    const QPoint start(300, 200);
    press(start);
    QCOMPARE(w.state().Dragging, qint16(-1));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::SizeAllCursor);
    // 20 to the right would carry the pane past its left edge: dropped whole, re-anchored.
    moveTo(start + QPoint(20, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(-5, -100));
    QCOMPARE(w.state().AnchorX, qint16(300 + 20 + 5));
    // 3 back to the left pans at once.
    moveTo(start + QPoint(17, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(-8, -100));
    QCOMPARE(w.HScroll1->value(), 8);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    // Exactly to the edge is taken.
    moveTo(start + QPoint(25, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(0, -100));
    QCOMPARE(w.HScroll1->value(), 0);
    // The grabbed map column stays under the pointer: newLeft = window x - AnchorX. Far to
    // the left (the grab follows the pointer out of the window) a step landing on -1057 is
    // taken, one more is dropped.
    moveTo(QPoint(325 - 1057, 200));
    QCOMPARE(w.Picture1->pos().x(), -1057);
    moveTo(QPoint(325 - 1058, 200));
    QCOMPARE(w.Picture1->pos().x(), -1057);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    release(QPoint(325 - 1058, 200));
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
}

void TestNavigation::dragReachesVerticalEdgeExactly()
{
    open();
    Form1 &w = *m_f->form;
    w.VScroll1->setValue(2110);
    const QPoint start(400, 300);
    press(start);
    moveTo(start - QPoint(0, 9));   // newTop = -2119: taken
    QCOMPARE(w.Picture1->pos().y(), -2119);
    QCOMPARE(w.VScroll1->value(), 2119);
    moveTo(start - QPoint(0, 10));  // newTop = -2120: dropped, though the bar could go there
    QCOMPARE(w.Picture1->pos().y(), -2119);
    w.VScroll1->setValue(2120);     // the bar alone reaches one row further
    QCOMPARE(w.Picture1->pos().y(), -2120);
    release(start - QPoint(0, 10));
}

void TestNavigation::diagonalDragAgainstTopEdge()
{
    open();
    Form1 &w = *m_f->form;
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(0);
    const QPoint start(300, 200);
    press(start);
    moveTo(start + QPoint(-30, 40));   // down would pass the top edge; left is fine
    QCOMPARE(w.Picture1->pos(), QPoint(-530, 0));
    QCOMPARE(w.state().AnchorY, qint16(240));
    moveTo(start + QPoint(-40, 30));   // measured from the new anchor: up by 10 now pans
    QCOMPARE(w.Picture1->pos(), QPoint(-540, -10));
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    release(start + QPoint(-40, 30));
}

void TestNavigation::verticalBarWrittenFirst()
{
    open();
    Form1 &w = *m_f->form;
    QStringList writes;
    connect(w.HScroll1, &QScrollBar::valueChanged, this, [&](int v) { writes << QStringLiteral("H%1").arg(v); });
    connect(w.VScroll1, &QScrollBar::valueChanged, this, [&](int v) { writes << QStringLiteral("V%1").arg(v); });
    const int h = w.HScroll1->value(), v = w.VScroll1->value();
    press(QPoint(300, 200));
    moveTo(QPoint(290, 190));
    QCOMPARE(writes, (QStringList{QStringLiteral("V%1").arg(v + 10), QStringLiteral("H%1").arg(h + 10)}));
    release(QPoint(290, 190));
}

void TestNavigation::moveWithoutPressDoesNothing()
{
    open();
    Form1 &w = *m_f->form;
    const QPoint before = w.Picture1->pos();
    // A press on the hint box starts nothing; moves then do not pan.
    press(QPoint(700, 488));
    moveTo(QPoint(600, 400));
    release(QPoint(600, 400));
    moveTo(QPoint(500, 300));
    QCOMPARE(w.Picture1->pos(), before);
    QCOMPARE(w.state().Dragging, qint16(0));
    // A middle-button release neither ends a drag nor zooms.
    press(QPoint(300, 200));
    click(QPoint(300, 200), Qt::MiddleButton);
    QCOMPARE(w.state().Dragging, qint16(-1));
    release(QPoint(300, 200));
}

void TestNavigation::zoomCorners_data()
{
    QTest::addColumn<bool>("bottomRight");
    QTest::addColumn<QString>("tile");
    QTest::newRow("top-left") << false << "16_10";
    QTest::newRow("bottom-right") << true << "26_25";
}

void TestNavigation::zoomCorners()
{
    QFETCH(bool, bottomRight);
    QFETCH(QString, tile);
    open();
    Form1 &w = *m_f->form;
    writeTile(tile, QSize(800, 600));
    // Both corners lie where no real click can reach them (window pixel 0,0 is QTest's
    // "centre" and the last map pixel lies under the hint box), so the handler is called.
    const QPoint corner = bottomRight ? QPoint(1807, 2615) : QPoint(0, 0);
    w.Picture1_MouseUp(2, 0, corner.x(), corner.y());
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(QStringLiteral("%1_%2").arg(w.state().AnchorX).arg(w.state().AnchorY), tile);
}

void TestNavigation::missingTileChangesOnlyAnchors()
{
    open();
    Form1 &w = *m_f->form;
    const QPoint pane = w.Picture1->pos();
    const int h = w.HScroll1->value(), v = w.VScroll1->value();
    const QPoint at = onWindow(w.Picture1, QPoint(800, 1300));
    if (QDir().mkpath(QStringLiteral("maps/20_17.jpg")))   // a folder by the tile's name is no tile
        click(at, Qt::RightButton);
    QCOMPARE(w.state().AnchorX, qint16(20));
    QCOMPARE(w.state().AnchorY, qint16(17));
    QVERIFY(w.Picture1->isVisible());
    QVERIFY(!w.Picture2->isVisible());
    QVERIFY(w.HScroll1->isVisible());
    QVERIFY(!w.HScroll2->isVisible());
    QCOMPARE(w.Picture1->pos(), pane);
    QCOMPARE(w.HScroll1->value(), h);
    QCOMPARE(w.VScroll1->value(), v);
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click Derecho )"));
    QVERIFY(m_f->reporter.errors.isEmpty());
}

void TestNavigation::zoomOpensTileWithSpawn()
{
    open("T\r\nTotal,2\r\nsin,10000,-20000\r\nany,-1040,-32838,5000,-32838,5000,-30000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n");
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(512, 512));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(w.Picture2->isVisible());
    QVERIFY(!w.Picture1->isVisible());
    QVERIFY(!w.HScroll1->isVisible() && !w.VScroll1->isVisible());
    QVERIFY(w.HScroll2->isVisible() && w.VScroll2->isVisible());
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom Out ( click derecho )"));
    QCOMPARE(w.Picture2->geometry(), QRect(0, 0, 512, 512));
    QCOMPARE(w.state().TileWidth, qint16(512));
    QCOMPARE(w.state().TileHeight, qint16(512));
    QCOMPARE(w.state().TileOriginX, -40.0);
    QCOMPARE(w.state().TileOriginY, -32838.0);
    QCOMPARE(w.HScroll2->value(), 0);
    QCOMPARE(w.VScroll2->value(), 0);
    // (10000, -20000) is tile pixel (157, 201): a plain green cross. Qt's lines leave out
    // their last pixel, so each arm covers 4 before to 4 past the point.
    const QImage &tile = w.Picture2->image();
    for (int d = -4; d <= 4; ++d) {
        QCOMPARE(tile.pixel(157 + d, 201), qRgb(0, 255, 0));
        QCOMPARE(tile.pixel(157, 201 + d), qRgb(0, 255, 0));
    }
    QVERIFY(tile.pixel(160, 204) != qRgb(0, 255, 0));
    // The outline's first edge runs along the tile's top row from pixel -16 to 79.
    QCOMPARE(tile.pixel(40, 0), qRgb(0, 255, 0));
    // And the window shows it.
    QCOMPARE(w.grab().toImage().pixel(157, 201), qRgb(0, 255, 0));
}

void TestNavigation::tileDragBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("farthest");   // pane position after dragging far up and left
    QTest::addColumn<QPoint>("maxima");     // the tile bars' maxima
    QTest::newRow("1000 by 900") << QSize(1000, 900) << QPoint(-249, -403) << QPoint(249, 404);
    QTest::newRow("751 wide") << QSize(751, 900) << QPoint(0, -403) << QPoint(0, 404);
    QTest::newRow("smaller than the view") << QSize(600, 400) << QPoint(0, 0) << QPoint(0, 0);
}

void TestNavigation::tileDragBounds()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, farthest);
    QFETCH(QPoint, maxima);
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), size);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(QPoint(w.HScroll2->maximum(), w.VScroll2->maximum()), maxima);
    QCOMPARE(w.HScroll2->minimum(), 0);
    QCOMPARE(w.Picture2->pos(), QPoint(0, 0));

    // Step by step up and left until the pane stops.
    QPoint at(300, 300);
    press(at);
    QCOMPARE(w.Picture2->cursor().shape(), Qt::SizeAllCursor);
    for (int i = 0; i < 60; ++i) {
        at -= QPoint(10, 10);
        if (at.x() < 5 || at.y() < 5) {
            release(at);
            at = QPoint(300, 300);
            press(at);
        } else {
            moveTo(at);
        }
        checkInvariant(w.Picture2, w.HScroll2, w.VScroll2);
    }
    // Then one exact step to each edge.
    const QPoint now = w.Picture2->pos();
    moveTo(at + QPoint(farthest.x() - now.x() < 0 ? farthest.x() - now.x() : 0,
                       farthest.y() - now.y() < 0 ? farthest.y() - now.y() : 0));
    QCOMPARE(w.Picture2->pos(), farthest);
    QCOMPARE(QPoint(w.HScroll2->value(), w.VScroll2->value()), -farthest);
    release(at);
    QCOMPARE(w.Picture2->cursor().shape(), Qt::ArrowCursor);
}

void TestNavigation::secondZoomStartsAfresh()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    writeTile(QStringLiteral("21_17"), QSize(1000, 1000), QColor(200, 200, 200));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(w.Picture2->image().pixel(157 * 1000 / 512 + 1, 392), qRgb(0, 255, 0));
    w.HScroll2->setValue(100);
    w.VScroll2->setValue(50);
    QCOMPARE(w.Picture2->pos(), QPoint(-100, -50));
    click(QPoint(400, 300), Qt::RightButton);   // back
    w.HScroll1->setValue(w.HScroll1->value() + 165);
    click(onWindow(w.Picture1, QPoint(900, 1300)), Qt::RightButton);
    QCOMPARE(w.state().AnchorX, qint16(21));
    QCOMPARE(w.Picture2->pos(), QPoint(0, 0));
    QCOMPARE(w.HScroll2->value(), 0);
    QCOMPARE(w.VScroll2->value(), 0);
    // Tile 21_17 starts at world X 32718: the point lies left of it and nothing of the
    // first tile's drawing is left.
    const QImage &tile = w.Picture2->image();
    for (int y = 0; y < tile.height(); y += 7)
        for (int x = 0; x < tile.width(); x += 7)
            QVERIFY(qGreen(tile.pixel(x, y)) < 240 || qRed(tile.pixel(x, y)) > 100);
}

void TestNavigation::graphChangedSinceStartup()
{
    open("T\r\nsin,10000,-20000\r\n");
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(512, 512));
    m_f->writeGraph("sin,20000,-20000\r\nTotal,1\r\n");   // the title line is a record on the tile
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    const QImage &tile = w.Picture2->image();
    // Style from start-up (plain), position from the new file: tile column 313.
    QCOMPARE(tile.pixel(313 - 4, 201), qRgb(0, 255, 0));
    QVERIFY(tile.pixel(157, 201) != qRgb(0, 255, 0));
    // The map still shows the old point, at map pixel (708, 1208), and not the new one.
    QCOMPARE(w.Picture1->image().pixel(708 - 4, 1208), qRgb(0, 255, 0));
    QVERIFY(w.Picture1->image().pixel(758 - 4, 1208) != qRgb(0, 255, 0));
    QCOMPARE(w.state().LineFields.field(0).toString(), QStringLiteral("Total"));
}

void TestNavigation::returnRestoresOverview()
{
    open("T\r\nsin,10000,-20000\r\n");
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    const QPoint pane = w.Picture1->pos();
    const QImage before = w.grab().toImage();
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    w.VScroll2->setValue(30);
    click(QPoint(400, 300), Qt::RightButton);
    QVERIFY(w.Picture1->isVisible() && w.HScroll1->isVisible() && w.VScroll1->isVisible());
    QVERIFY(!w.Picture2->isVisible() && !w.HScroll2->isVisible() && !w.VScroll2->isVisible());
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click derecho )"));
    QCOMPARE(w.Picture1->pos(), pane);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    // Everything but the hint box looks as it did.
    QImage after = w.grab().toImage();
    const QRect hint = w.Text2->geometry();
    for (int y = 0; y < after.height(); y += 3)
        for (int x = 0; x < after.width(); x += 3)
            if (!hint.contains(x, y) && after.pixel(x, y) != before.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 changed").arg(x).arg(y)));
    // The tile keeps its scroll position while hidden.
    QCOMPARE(w.VScroll2->value(), 30);
}

void TestNavigation::rightClickDuringLeftDrag()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    const QPoint at = onWindow(w.Picture1, QPoint(800, 1300));
    press(at);
    QTest::mousePress(window(), Qt::RightButton, {}, at);
    QTest::mouseRelease(window(), Qt::RightButton, {}, at);
    QVERIFY(w.Picture2->isVisible());
    // The zoom hid the pane that had the drag: the drag is over, its arrow gone.
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.state().AnchorX, qint16(20));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
    moveTo(at - QPoint(50, 50));
    QCOMPARE(w.Picture2->pos(), QPoint(0, 0));
    release(at - QPoint(50, 50));
    // A later drag with the right button does not pan the tile.
    QTest::mousePress(window(), Qt::RightButton, {}, QPoint(300, 300));
    moveTo(QPoint(250, 250));
    QCOMPARE(w.Picture2->pos(), QPoint(0, 0));
    QCOMPARE(w.HScroll2->value(), 0);
}

void TestNavigation::returnDuringLeftDrag()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(w.Picture2->isVisible());
    const QPoint pane = w.Picture1->pos();
    press(QPoint(300, 300));
    QCOMPARE(w.state().Dragging, qint16(-1));
    click(QPoint(300, 300), Qt::RightButton);
    QVERIFY(w.Picture1->isVisible());
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture2->cursor().shape(), Qt::ArrowCursor);
    moveTo(QPoint(250, 250));
    QCOMPARE(w.Picture1->pos(), pane);
}

// Columns of the hint box `picture` holding red ink, first to last.
static std::pair<int, int> inkColumns(const QImage &picture)
{
    int first = -1, last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() - c.green() > 60 && c.red() - c.blue() > 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

void TestNavigation::hintPaintedWhole()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    QList<QImage> shots;
    QList<int> firstColumns;
    const auto shoot = [&] {
        // What the window shows in the hint box's place.
        shots << w.grab(w.Text2->geometry()).toImage();
        const auto [first, last] = inkColumns(shots.last());
        firstColumns << first;
        const QFontMetrics metrics(w.Text2->font());
        // The whole text, from its first letter, inside the box.
        QVERIFY2(first >= 1 && first <= 4, qPrintable(QString::number(first)));
        QVERIFY2(last <= w.Text2->width() - 2, qPrintable(QString::number(last)));
        QVERIFY2(last - first + 1 >= metrics.tightBoundingRect(w.Text2->text()).width() - 1,
                 qPrintable(QStringLiteral("%1 to %2 for %3").arg(first).arg(last).arg(w.Text2->text())));
    };
    shoot();
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom Out ( click derecho )"));
    shoot();
    click(QPoint(400, 300), Qt::RightButton);
    shoot();
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    click(QPoint(400, 300), Qt::RightButton);
    shoot();
    // Every hint starts at the same place.
    QCOMPARE(firstColumns, QList<int>(4, firstColumns[0]));
    // The same text is painted the same each time.
    QCOMPARE(shots[3], shots[2]);
}

void TestNavigation::barKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("change");   // from the middle of the range; 99999: to the end, -99999: to the start
    QTest::newRow("Right") << int(Qt::Key_Right) << 10;
    QTest::newRow("Down") << int(Qt::Key_Down) << 10;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 10;
    QTest::newRow("Left") << int(Qt::Key_Left) << -10;
    QTest::newRow("Up") << int(Qt::Key_Up) << -10;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << -10;
    QTest::newRow("End") << int(Qt::Key_End) << 99999;
    QTest::newRow("Home") << int(Qt::Key_Home) << -99999;
}

void TestNavigation::barKeys()
{
    // Both bars of the overview answer the keys alike, through the window's focus.
    QFETCH(int, key);
    QFETCH(int, change);
    open();
    Form1 &w = *m_f->form;
    for (QScrollBar *bar : {w.HScroll1, w.VScroll1}) {
        bar->setValue(500);
        bar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar));
        QTest::keyClick(window(), Qt::Key(key));
        const int expected = change == 99999 ? bar->maximum() : change == -99999 ? 0 : 500 + change;
        QCOMPARE(bar->value(), expected);
        checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    }
}

void TestNavigation::barsHaveNoContextMenu()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    bool menuShown = false;
    // A menu would run its own event loop; close it from there, and fail.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    closer.start(20);
    const auto rightClick = [&](QScrollBar *bar) {
        const QPoint at = bar->geometry().center();
        QTest::mouseClick(window(), Qt::RightButton, {}, at);
        QTest::qWait(60);
    };
    rightClick(w.HScroll1);
    rightClick(w.VScroll1);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    rightClick(w.HScroll2);
    rightClick(w.VScroll2);
    QVERIFY(!menuShown);
    // The click on a bar neither returned nor moved anything.
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(QPoint(w.HScroll2->value(), w.VScroll2->value()), QPoint(0, 0));
}

void TestNavigation::focusFollowsTheView_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("horizontal bar") << true;
    QTest::newRow("vertical bar") << false;
}

void TestNavigation::focusFollowsTheView()
{
    QFETCH(bool, horizontal);
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    QScrollBar *mapBar = horizontal ? w.HScroll1 : w.VScroll1;
    QScrollBar *tileBar = horizontal ? w.HScroll2 : w.VScroll2;
    const Qt::Key key = horizontal ? Qt::Key_Right : Qt::Key_Down;
    mapBar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(mapBar));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tileBar));
    QTest::keyClick(window(), key);
    QCOMPARE(tileBar->value(), 10);
    QCOMPARE(horizontal ? w.Picture2->pos().x() : w.Picture2->pos().y(), -10);
    const int mapValue = mapBar->value();
    click(QPoint(400, 300), Qt::RightButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(mapBar));
    QTest::keyClick(window(), key);
    QCOMPARE(mapBar->value(), mapValue + 10);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

static QByteArray jpeg(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(100, 120, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// `bytes` with the frame header's size changed to `size`.
static QByteArray declaring(QByteArray bytes, QSize size)
{
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xff);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xff);
    return bytes;
}

void TestNavigation::truncatedTileShowsWhatDecodes()
{
    open();
    Form1 &w = *m_f->form;
    const QByteArray whole = jpeg(QSize(800, 600));
    QFile file(QStringLiteral("maps/20_17.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole.left(whole.size() / 2));
    file.close();
    // The decoder's warning of a tile cut short still comes out: the tile is shown.
    QTest::ignoreMessage(QtWarningMsg, "Corrupt JPEG data: premature end of data segment");
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(m_f->reporter.errors.isEmpty());
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(w.Picture2->size(), QSize(800, 600));
    QCOMPARE(w.state().TileWidth, qint16(800));
}

void TestNavigation::realWorldTiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");   // empty: the tile opens
    QTest::newRow("baseline") << "testorig.jpg" << "";
    QTest::newRow("progressive") << "testimgint.jpg" << "";
    QTest::newRow("arithmetic-coded") << "testimgari.jpg" << "";
    QTest::newRow("12-bit samples") << "monkey12.jpg" << "Bad picture: maps/20_17.jpg cannot be";
}

void TestNavigation::realWorldTiles()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    open();
    Form1 &w = *m_f->form;
    const QString picture = QStringLiteral(":/jpeg/") + file;
    QVERIFY(QFile::copy(picture, QStringLiteral("maps/20_17.jpg")));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    if (!error.isEmpty()) {
        QCOMPARE(m_f->reporter.errors.size(), 1);
        QVERIFY2(m_f->reporter.errors[0].startsWith(QDir::toNativeSeparators(error)), qPrintable(m_f->reporter.errors[0]));
        QVERIFY(!w.Picture2->isVisible());
        return;
    }
    QVERIFY2(m_f->reporter.errors.isEmpty(), qPrintable(m_f->reporter.errors.join(u'\n')));
    // Smaller than the visible area: the pane stays in the corner whatever the bars do.
    QCOMPARE(w.Picture2->geometry(), QRect(0, 0, 227, 149));
    QCOMPARE(QPoint(w.HScroll2->maximum(), w.VScroll2->maximum()), QPoint(0, 0));
    // (10000, -20000) on a 227 by 149 tile: column 69.57 rounds to 70, row 58.39 to 58.
    QCOMPARE(w.Picture2->image().pixel(70 - 4, 58), qRgb(0, 255, 0));
    press(QPoint(100, 100));
    moveTo(QPoint(60, 40));
    release(QPoint(60, 40));
    QCOMPARE(w.Picture2->pos(), QPoint(0, 0));
}

void TestNavigation::zoomErrors_data()
{
    QTest::addColumn<QByteArray>("tile");      // bytes of maps/20_17.jpg; null: a real tile
    QTest::addColumn<QByteArray>("newGraph");  // graph.txt at the zoom; null: removed
    QTest::addColumn<QString>("report");
    QTest::newRow("text file as tile") << QByteArray("not a picture") << QByteArray("T")
                                       << "Bad picture: maps/20_17.jpg cannot be read as a picture";
    QTest::newRow("empty tile") << QByteArray("") << QByteArray("T")
                                << "Bad picture: maps/20_17.jpg cannot be read as a picture";
    QTest::newRow("corrupt tile") << jpeg(QSize(64, 64)).left(200) + QByteArray(400, '\x5a') << QByteArray("T")
                                  << "Bad picture: maps/20_17.jpg cannot be read as a picture";
    // A tiny file that declares 30000 by 30000 pixels is refused, not allocated.
    QTest::newRow("decompression bomb") << declaring(jpeg(QSize(16, 16)), QSize(30000, 30000)) << QByteArray("T")
                                        << "Bad picture: maps/20_17.jpg is 30000 by 30000 pixels, more than the "
                                           "268435456 pixels (16384 by 16384) a region tile may have";
    QTest::newRow("40000 wide") << jpeg(QSize(40000, 8)) << QByteArray("T")
                                << "Overflow: maps/20_17.jpg gives a tile scroll maximum 39249, outside -32768..32767";
    // The spawn is read while the tile decodes; the tile's errors still come first.
    QTest::newRow("40000 wide, malformed graph.txt")
        << jpeg(QSize(40000, 8)) << QByteArray("T\r\nsin,1,x")
        << "Overflow: maps/20_17.jpg gives a tile scroll maximum 39249, outside -32768..32767";
    QTest::newRow("text file as tile, graph.txt removed") << QByteArray("not a picture") << QByteArray()
                                                         << "Bad picture: maps/20_17.jpg cannot be read as a picture";
    QTest::newRow("graph.txt removed") << QByteArray() << QByteArray()
                                       << "File not found: cannot find %1/graph.txt";
    QTest::newRow("malformed graph.txt") << QByteArray() << QByteArray("T\r\nsin,1,x")
                                         << "Type mismatch: graph.txt line 2, field 2 \"x\" is not a number";
    QTest::newRow("tile overflow") << QByteArray() << QByteArray("T\r\nsin,9000000,0")
                                   << "Overflow: graph.txt line 2, field 1 \"9000000\" gives tile column 140668.553636";
}

void TestNavigation::zoomErrors()
{
    QFETCH(QByteArray, tile);
    QFETCH(QByteArray, newGraph);
    QFETCH(QString, report);
    open();
    Form1 &w = *m_f->form;
    if (tile.isNull()) {
        writeTile(QStringLiteral("20_17"), QSize(512, 512));
    } else {
        QFile file(QStringLiteral("maps/20_17.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(tile);
    }
    if (newGraph.isNull())
        QVERIFY(QFile::remove(m_f->folder.filePath(QStringLiteral("graph.txt"))));
    else
        m_f->writeGraph(newGraph);
    QSignalSpy stopped(&w, &Form1::stopped);
    const QImage before = w.grab().toImage();
    const QPoint pane = w.Picture1->pos();
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(m_f->reporter.errors.size(), 1);
    // Paths as the system writes them.
    const QString expected = QDir::toNativeSeparators(report.contains(u'%') ? report.arg(m_f->folder.path()) : report);
    QVERIFY2(m_f->reporter.errors[0].startsWith(expected), qPrintable(m_f->reporter.errors[0]));
    // The viewer goes on, on the overview exactly as it was.
    QCOMPARE(stopped.size(), 0);
    QVERIFY(!w.Picture2->isVisible() && !w.HScroll2->isVisible() && !w.VScroll2->isVisible());
    QVERIFY(w.Picture1->isVisible() && w.HScroll1->isVisible() && w.VScroll1->isVisible());
    QCOMPARE(w.Picture1->pos(), pane);
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click Derecho )"));
    QVERIFY(w.grab().toImage() == before);
    // And it still pans and zooms.
    press(QPoint(400, 300));
    moveTo(QPoint(380, 290));
    release(QPoint(380, 290));
    QCOMPARE(w.Picture1->pos(), pane + QPoint(-20, -10));
    writeTile(QStringLiteral("20_17"), QSize(512, 512));
    m_f->writeGraph("T\r\nsin,10000,-20000\r\n");
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(w.Picture2->isVisible());
}

void TestNavigation::headerDecidesZoom()
{
    // Files of under 2 KB whose header says 65308 by 2411: the width alone decides the
    // report, so nothing is decoded (which took seconds and hundreds of megabytes).
    open();
    Form1 &w = *m_f->form;
    for (const char *file : {"tile-header-65308x2411-a.jpg", "tile-header-65308x2411-b.jpg"}) {
        QFile::remove(QStringLiteral("maps/20_17.jpg"));
        QVERIFY(QFile::copy(QStringLiteral(":/jpeg/") + QLatin1String(file), QStringLiteral("maps/20_17.jpg")));
        m_f->reporter.errors.clear();
        QElapsedTimer clock;
        clock.start();
        click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
        const qint64 took = clock.elapsed();
        QCOMPARE(m_f->reporter.errors.size(), 1);
        const QString expected = QDir::toNativeSeparators(QStringLiteral("maps/20_17.jpg"));
        QVERIFY2(m_f->reporter.errors[0].startsWith(QStringLiteral("Overflow: %1 gives a tile scroll maximum 64557, outside -32768..32767").arg(expected)),
                 qPrintable(m_f->reporter.errors[0]));
        QVERIFY2(took < 100, qPrintable(QStringLiteral("%1: reported %2 ms after the right-click").arg(QLatin1String(file)).arg(took)));
        QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    }
}

void TestNavigation::bigTileOpens()
{
    // 6000 by 6000 pixels decode to 144 MB, over Qt's default limit of 128 MB.
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(6000, 6000));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY2(m_f->reporter.errors.isEmpty(), qPrintable(m_f->reporter.errors.join(u'\n')));
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(w.Picture2->size(), QSize(6000, 6000));
    QCOMPARE(QPoint(w.HScroll2->maximum(), w.VScroll2->maximum()), QPoint(6000 - 751, 6000 - 496));
}

void TestNavigation::wheelMovesTheBars()
{
    open();
    Form1 &w = *m_f->form;
    const int h = w.HScroll1->value(), v = w.VScroll1->value();
    const QPoint at(300, 200);
    QWheelEvent down(at, w.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Picture1, &down);
    QCOMPARE(w.VScroll1->value(), v + 30);
    QWheelEvent shifted(at, w.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ShiftModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Picture1, &shifted);
    QCOMPARE(w.HScroll1->value(), h - 60);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

void TestNavigation::wheelPartsAndPixels()
{
    open();
    Form1 &w = *m_f->form;
    const QPoint at(300, 200);
    const auto turn = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(at, w.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Picture1, &event);
    };
    // A fine wheel: 40 + 40 + 40 is one notch, three arrow steps.
    int v = w.VScroll1->value();
    for (int i = 0; i < 3; ++i)
        turn({}, {0, -40});
    QCOMPARE(w.VScroll1->value(), v + 30);
    // Less than an arrow step adds up.
    v = w.VScroll1->value();
    turn({}, {0, -20});
    QCOMPARE(w.VScroll1->value(), v);
    turn({}, {0, -20});
    QCOMPARE(w.VScroll1->value(), v + 10);
    // A touchpad's pixels pan by pixels, both ways at once, through the bars.
    v = w.VScroll1->value();
    const int h = w.HScroll1->value();
    turn({-15, -37}, {-18, -44});
    QCOMPARE(w.VScroll1->value(), v + 37);
    QCOMPARE(w.HScroll1->value(), h + 15);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

void TestNavigation::keysZoomAndReturn_data()
{
    QTest::addColumn<QKeyCombination>("zoomKey");
    QTest::addColumn<QKeyCombination>("returnKey");
    QTest::newRow("menu key") << QKeyCombination(Qt::Key_Menu) << QKeyCombination(Qt::Key_Menu);
    QTest::newRow("Shift+F10, Escape") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F10) << QKeyCombination(Qt::Key_Escape);
}

void TestNavigation::keysZoomAndReturn()
{
    QFETCH(QKeyCombination, zoomKey);
    QFETCH(QKeyCombination, returnKey);
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    writeTile(QStringLiteral("21_17"), QSize(800, 800));
    w.activateWindow();
    QTRY_VERIFY(w.isActiveWindow());
    // The pointer over the map: the region under it. Map pixel 800 is in column 20.
    const auto pointer = [&](QPoint windowPixel) {
        QCursor::setPos(w.mapToGlobal(windowPixel));
        QTRY_COMPARE(w.mapFromGlobal(QCursor::pos()), windowPixel);
    };
    pointer(onWindow(w.Picture1, QPoint(800, 1300)));
    QTest::keyClick(window(), zoomKey.key(), zoomKey.keyboardModifiers());
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(w.Picture2->size(), QSize(1000, 1000));
    QTest::keyClick(window(), returnKey.key(), returnKey.keyboardModifiers());
    QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    // The pointer elsewhere: the region at the centre of the visible area, here column 21.
    w.HScroll1->setValue(900 - 375);
    pointer(QPoint(760, 300));
    QTest::keyClick(window(), zoomKey.key(), zoomKey.keyboardModifiers());
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(w.Picture2->size(), QSize(800, 800));
    QCOMPARE(w.Picture2->accessibleName(), QStringLiteral("Region tile 21_17"));
}

void TestNavigation::pointerTooltip()
{
    open();
    Form1 &w = *m_f->form;
    // Map pixel (1159, 809) is near world (100000, -100000), in region 23_14.
    w.HScroll1->setValue(900);
    w.VScroll1->setValue(600);
    QCOMPARE(pointerText(w, w.Picture1, QPoint(1159, 809)), QStringLiteral("X 99919, Y -100008 \u00b7 region 23_14"));
    writeTile(QStringLiteral("20_17"), QSize(512, 512));
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(pointerText(w, w.Picture2, QPoint(157, 201)), QStringLiteral("X 10005, Y -19978 \u00b7 region 20_17"));
}

void TestNavigation::reportEndsDrag()
{
    // The box of a bad tile takes the left release; after it, moving with other buttons held
    // pans nothing.
    open();
    Form1 &w = *m_f->form;
    press(QPoint(300, 200));
    moveTo(QPoint(310, 205));
    const QPoint pane = w.Picture1->pos();
    // Where the pointer is, so the click moves nothing on its way.
    const QPoint at(310, 205);
    const QPoint onMap = w.Picture1->mapFrom(&w, at);
    QFile bad(QStringLiteral("maps/%1_%2.jpg").arg(TileColumnAt(float(onMap.x()))).arg(TileRowAt(float(onMap.y()))));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    click(at, Qt::RightButton);
    QCOMPARE(m_f->reporter.errors.size(), 1);
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
    press(QPoint(400, 300), Qt::MiddleButton);
    moveTo(QPoint(450, 350));
    release(QPoint(450, 350), Qt::MiddleButton);
    press(QPoint(400, 300), Qt::RightButton);
    moveTo(QPoint(350, 250));
    QCOMPARE(w.Picture1->pos(), pane);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

void TestNavigation::wheelOverEveryControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("tile");
    for (const char *control : {"VScroll", "HScroll", "Text1", "Text2", "Frame1"}) {
        QTest::newRow(QByteArray(control).append(" on the map").constData()) << control << false;
        QTest::newRow(QByteArray(control).append(" on a tile").constData()) << control << true;
    }
    // Over the window itself, where no control is: beside a tile narrower than the view, and
    // the column between the visible area and the vertical bar.
    QTest::newRow("background beside a narrow tile") << "background" << true;
    QTest::newRow("column 751 on the map") << "column 751" << false;
    QTest::newRow("column 751 on a tile") << "column 751" << true;
}

void TestNavigation::wheelOverEveryControl()
{
    // A notch is three arrow steps of the shown pane, and Shift turns it sideways, wherever
    // the pointer is: a bar's own step would be one.
    QFETCH(QString, control);
    QFETCH(bool, tile);
    open("T\r\nsin,10000,-20000\r\nComentario,un comentario\r\n");
    Form1 &w = *m_f->form;
    const bool narrow = control == u"background";
    if (tile) {
        writeTile(QStringLiteral("20_17"), QSize(narrow ? 600 : 1500, 1500));
        click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
        QVERIFY(w.Picture2->isVisible());
        w.HScroll2->setValue(300);
        w.VScroll2->setValue(300);
    }
    QScrollBar *h = tile ? w.HScroll2 : w.HScroll1;
    QScrollBar *v = tile ? w.VScroll2 : w.VScroll1;
    QWidget *target = nullptr;
    QPoint at(2, 2);
    if (control == u"background" || control == u"column 751") {
        // The control the window system's pointer finds there, as Qt routes the wheel.
        at = QPoint(narrow ? 700 : 751, 200);
        target = w.childAt(at);
        if (!target)
            target = &w;
        at = target->mapFrom(&w, at);
    } else {
        target = control == u"VScroll" ? static_cast<QWidget *>(v)
            : control == u"HScroll"     ? static_cast<QWidget *>(h)
            : control == u"Text1"       ? w.Text1->viewport()
            : control == u"Text2"       ? static_cast<QWidget *>(w.Text2)
                                        : static_cast<QWidget *>(w.Frame1);
    }
    const auto turn = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    const int hValue = h->value(), vValue = v->value();
    turn(-120, Qt::NoModifier);
    QCOMPARE(v->value(), vValue + 30);
    QCOMPARE(h->value(), hValue);
    turn(120, Qt::ShiftModifier);
    // A tile narrower than the view has nowhere to go sideways.
    QCOMPARE(h->value(), narrow ? 0 : hValue - 30);
    QCOMPARE(v->value(), vValue + 30);
    checkInvariant(tile ? w.Picture2 : w.Picture1, h, v);
    // The comment stays where it is.
    QCOMPARE(w.Text1->verticalScrollBar()->value(), 0);
}

void TestNavigation::busyPointerDuringZoom()
{
    // The tile pane is shown while the zoom still runs: the pointer is looked at then.
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(600, 600));
    struct PointerAtShow : QObject {
        int shape = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                const QCursor *cursor = QGuiApplication::overrideCursor();
                shape = cursor ? int(cursor->shape()) : int(Qt::ArrowCursor);
            }
            return false;
        }
    } pointer;
    w.Picture2->installEventFilter(&pointer);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(pointer.shape, int(Qt::WaitCursor));
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // A tile that cannot be shown: the pointer is back before the report.
    click(QPoint(400, 300), Qt::RightButton);
    QFile bad(QStringLiteral("maps/20_17.jpg"));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a picture");
    bad.close();
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(m_f->reporter.busyAtError, QList<bool>{false});
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestNavigation::windowAliveDuringLongZoom_data()
{
    QTest::addColumn<QString>("meanwhile");   // what the user does while the tile decodes
    QTest::newRow("clicks and keys") << "input";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the window") << "close";
}

void TestNavigation::windowAliveDuringLongZoom()
{
    // A tile that takes a while to decode: the window goes on painting; a right-click, the
    // wheel and the keys meanwhile are dropped, not applied to the tile once it shows; Escape
    // gives the zoom up; closing the window gives it up and closes.
    QFETCH(QString, meanwhile);
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(4096, 4096));
    struct PaintsWhileBusy : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && QGuiApplication::overrideCursor())
                ++paints;
            return false;
        }
    } painted;
    w.Picture1->installEventFilter(&painted);
    bool ranDuringZoom = false;
    QTimer::singleShot(0, &w, [&] {
        ranDuringZoom = QGuiApplication::overrideCursor() != nullptr && !w.Picture2->isVisible();
        w.Picture1->update();
        if (meanwhile == u"input") {
            click(QPoint(300, 200), Qt::RightButton);
            QWheelEvent wheel(QPointF(300, 200), w.mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.Picture1, &wheel);
            QTest::keyClick(window(), Qt::Key_Menu);
            QTest::keyClick(window(), Qt::Key_PageDown);
        } else if (meanwhile == u"escape") {
            QTest::keyClick(window(), Qt::Key_Escape);
        } else {
            w.close();
        }
    });
    const QPoint mapAt = w.Picture1->pos();
    // The right button's release straight to the map's handler, so that nothing runs the
    // timer before the zoom does.
    w.Picture1_MouseUp(2, 0, 800, 1300);
    QVERIFY(ranDuringZoom);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(m_f->reporter.errors.isEmpty());
    if (meanwhile == u"input") {
        QVERIFY(painted.paints > 0);
        // The tile shows, where it opens, and stays.
        QVERIFY(w.Picture2->isVisible());
        QCOMPARE(w.Picture2->pos(), QPoint(0, 0));
        QCOMPARE(w.VScroll2->value(), 0);
        QCoreApplication::processEvents();
        QVERIFY(w.Picture2->isVisible());
    } else {
        // Given up: the map as it was.
        QVERIFY(!w.Picture2->isVisible());
        QCOMPARE(w.Picture1->pos(), mapAt);
        QCOMPARE(w.isVisible(), meanwhile != u"close");
    }
}

// A progressive JPEG of noise, 6144 pixels square: the decoder reads all of it before it writes
// a row, and noise packs badly, so it takes a second or two to decode. Made once.
static const QByteArray &noiseTile()
{
    static const QByteArray bytes = [] {
        QImage noise(6144, 6144, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] = 0xff000000u | (seed >> 8);
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(noise);
        return out;
    }();
    return bytes;
}

static void writeNoiseTile(const QString &name)
{
    QFile file(QStringLiteral("maps/%1.jpg").arg(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(noiseTile()) != noiseTile().size())
        qFatal("cannot write the noise tile");
}

// The program's resident memory in KiB, where the system tells it; else -1.
static qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void TestNavigation::giveUpAnswersAtOnce()
{
    // Escape half a second into a long zoom: the window answers at once, on the map as it was.
    // A key pressed before Escape is dropped; a key and a right-click after it are handled as
    // on an idle window, the right-click zooming into the same tile again while the first
    // decoding ends behind it, which holds on to no picture meanwhile. Nothing is printed
    // for the zoom given up.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("JPEG")));
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const QPoint at = onWindow(w.Picture1, QPoint(800, 1300));
    // The memory one zoom into the tile takes at its height, sampled while it decodes.
    qint64 peak = residentKiB();
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKiB()); });
    sampler.start(10);
    w.Picture1_MouseUp(2, 0, 800, 1300);
    QVERIFY(w.Picture2->isVisible());
    const qint64 onePeak = peak;
    click(QPoint(300, 300), Qt::RightButton);
    QVERIFY(w.Picture1->isVisible());

    const QPoint mapAt = w.Picture1->pos();
    const int hValue = w.HScroll1->value();
    QElapsedTimer sinceEscape;
    QTimer::singleShot(500, &w, [&] {
        QTest::keyClick(window(), Qt::Key_Right);
        QTest::keyClick(window(), Qt::Key_Escape);
        sinceEscape.start();
        QTest::keyClick(window(), Qt::Key_Right);
        click(at, Qt::RightButton);
    });
    // Straight to the map's handler: nothing after the zoom runs before the clock is read.
    w.Picture1_MouseUp(2, 0, 800, 1300);
    const qint64 answered = sinceEscape.elapsed();
    qInfo("the zoom given up returned %lld ms after Escape", answered);
    QVERIFY2(sinceEscape.isValid() && answered < 250, qPrintable(QStringLiteral("%1 ms").arg(answered)));
    QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    QCOMPARE(w.Picture1->pos(), mapAt);
    QCOMPARE(w.HScroll1->value(), hValue);
    QCOMPARE(w.state().Dragging, qint16(0));

    // What came after Escape: the arrow key, then the zoom.
    peak = residentKiB();
    QTRY_VERIFY_WITH_TIMEOUT(w.Picture2->isVisible(), 30000);
    sampler.stop();
    QCOMPARE(w.HScroll1->value(), hValue + 10);
    QCOMPARE(w.Picture1->pos(), mapAt - QPoint(10, 0));
    QCOMPARE(w.Picture2->size(), QSize(6144, 6144));
    QVERIFY(m_f->reporter.errors.isEmpty());
    // The first decoding, given up, let go of what it held when it ended, long before the
    // second one's peak: by then some 110 MiB, the picture's coefficients, which a decoding
    // kept on until its thread ended would add to one zoom's peak.
    if (onePeak > 0) {
        qInfo("one zoom's peak %lld MiB; with the one given up before it %lld MiB", onePeak / 1024, peak / 1024);
        QVERIFY2(peak < onePeak + 75 * 1024, qPrintable(QStringLiteral("%1 KiB over one zoom's peak").arg(peak - onePeak)));
    }
}

void TestNavigation::releaseDuringZoom_data()
{
    QTest::addColumn<Qt::MouseButton>("button");   // held as the zoom begins
    QTest::addColumn<bool>("onBar");               // on the horizontal bar's right arrow; else on the map
    QTest::newRow("left dragging the map, right-click") << Qt::LeftButton << false;
    QTest::newRow("left on the bar's arrow, menu key") << Qt::LeftButton << true;
    QTest::newRow("right on the map, menu key") << Qt::RightButton << false;
}

void TestNavigation::releaseDuringZoom()
{
    // A button, held as a zoom begins, is let go while the tile decodes; the zoom is then
    // given up. What the press began ended with its release: the drag is over, the bar stops
    // stepping. The right button's release, which zooms on the map, started no zoom of its own.
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, onBar);
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const QPoint held = onBar ? QPoint(744, 504) : onWindow(w.Picture1, QPoint(740, 1220));
    // The window's keys reach it once it is active.
    w.activateWindow();
    QTRY_VERIFY(w.isActiveWindow());
    // The keyboard zoom goes into the region under the pointer, or at the centre of the view
    // when the pointer is over the bar: 20_17 either way.
    QCursor::setPos(w.mapToGlobal(held));
    QTRY_COMPARE(w.mapFromGlobal(QCursor::pos()), held);
    press(held, button);
    QTimer::singleShot(400, &w, [&] {
        release(held, button);
        QTest::keyClick(window(), Qt::Key_Escape);
    });
    const bool dragging = button == Qt::LeftButton && !onBar;
    if (dragging) {
        moveTo(held + QPoint(5, 5));
        QCOMPARE(w.state().Dragging, qint16(-1));
        QTest::mousePress(window(), Qt::RightButton, {}, held + QPoint(5, 5));
        QTest::mouseRelease(window(), Qt::RightButton, {}, held + QPoint(5, 5));
    } else {
        QTest::keyClick(window(), Qt::Key_Menu);
    }
    QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    const QPoint mapAt = w.Picture1->pos();
    if (!dragging) {
        const int value = w.HScroll1->value();
        QTest::qWait(700);
        QCOMPARE(w.HScroll1->value(), value);
        QCOMPARE(w.Picture1->pos(), mapAt);
        QVERIFY(!w.Picture2->isVisible());
        return;
    }
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
    // A right-button drag does not pan the map.
    QTest::mousePress(window(), Qt::RightButton, {}, QPoint(300, 300));
    moveTo(QPoint(340, 330));
    moveTo(QPoint(380, 360));
    QCOMPARE(w.Picture1->pos(), mapAt);
    QVERIFY(QFile::remove(QStringLiteral("maps/20_17.jpg")));
    QTest::mouseRelease(window(), Qt::RightButton, {}, QPoint(380, 360));
}

void TestNavigation::copyViewAndPosition()
{
    open();
    Form1 &w = *m_f->form;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The view as the pane paints it at 100%: all that the bars leave free, columns 0 to 751
    // and rows 0 to 495 of the window.
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->image().size(), QSize(752, 496));
    QCOMPARE(QRect(QPoint(0, 0), clipboard->image().size()),
             QRect(QPoint(0, 0), QPoint(w.VScroll1->geometry().left() - 1, w.HScroll1->geometry().top() - 1)));
    const QImage expected = w.Picture1->grab(QRect(500, 1100, 752, 496)).toImage();
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // The marker at map pixel (708, 1208) is in it.
    QCOMPARE(clipboard->image().pixel(708 - 500 - 3, 1208 - 1100), qRgb(0, 255, 0));

    // The world position under the pointer; over no pane, the one at the centre of the view.
    const auto pointer = [&](QPoint windowPixel) {
        QCursor::setPos(w.mapToGlobal(windowPixel));
        QTRY_COMPARE(w.mapFromGlobal(QCursor::pos()), windowPixel);
    };
    w.HScroll1->setValue(900);
    w.VScroll1->setValue(600);
    pointer(onWindow(w.Picture1, QPoint(1159, 809)));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("99919, -100008"));

    // On a tile smaller than the view: the tile alone.
    writeTile(QStringLiteral("20_17"), QSize(512, 400));
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->image().size(), QSize(512, 400));
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32),
             w.Picture2->grab(QRect(0, 0, 512, 400)).toImage().convertToFormat(QImage::Format_RGB32));
    pointer(onWindow(w.Picture2, QPoint(157, 201)));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("10005, -16377"));
}

void TestNavigation::copyCommentText()
{
    // Text selected in the comment box is what Ctrl+C copies there.
    open("T\r\nsin,10000,-20000\r\nComentario,cerca del rio\r\n");
    Form1 &w = *m_f->form;
    // Selected with the mouse, from before the first letter to past the last.
    QGuiApplication::clipboard()->clear();
    const QPoint start = w.Text1->mapTo(&w, QPoint(3, 9));
    press(start);
    for (int step = 1; step <= 5; ++step)
        moveTo(start + QPoint(25 * step, 0));
    release(start + QPoint(125, 0));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Text1));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("cerca del rio"));
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
}

void TestNavigation::zoomBeforeFirstActivation()
{
    // Shown while another window keeps the focus, then right-clicked: once the viewer is
    // active, the arrow keys pan the tile. The offscreen platform activates every window it
    // shows, so CTest runs this in a real X window too.
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs an X server: the offscreen platform activates every window it shows");
    QWidget other;
    other.setGeometry(800, 600, 100, 50);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    m_f = std::make_unique<FormFixture>();
    QVERIFY(QDir::setCurrent(m_f->folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    QCOMPARE(m_f->load("T\r\nsin,10000,-20000\r\n"), 0);
    Form1 &w = *m_f->form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.isActiveWindow());
    writeTile(QStringLiteral("20_17"), QSize(1024, 1024));
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QVERIFY(w.Picture2->isVisible());
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(window(), Qt::Key_Right);
    QCOMPARE(w.HScroll2->value(), 10);
    QCOMPARE(w.Picture2->pos(), QPoint(-10, 0));
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
