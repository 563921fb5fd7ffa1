// The zoom view: a right-click or the keys open the region tile under the pointer with the
// spawn drawn on it, the tile pans within its own bounds, and a right-click or the keys return
// to the map exactly as it was.
#include "windowtest.h"

#include <QMenu>

class TestZoomView : public WindowTest {
    Q_OBJECT

private slots:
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
    void focusFollowsTheView_data();
    void focusFollowsTheView();
    void keysZoomAndReturn_data();
    void keysZoomAndReturn();
    void zoomBeforeFirstActivation();
    void handedOverSpawnStartsAfresh();
    void handOverClosesMenusAndTooltips_data();
    void handOverClosesMenusAndTooltips();
};

void TestZoomView::zoomCorners_data()
{
    QTest::addColumn<bool>("bottomRight");
    QTest::addColumn<QString>("tile");
    QTest::newRow("top-left") << false << "16_10";
    QTest::newRow("bottom-right") << true << "26_25";
}

void TestZoomView::zoomCorners()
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

void TestZoomView::missingTileChangesOnlyAnchors()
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

void TestZoomView::zoomOpensTileWithSpawn()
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

void TestZoomView::tileDragBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("farthest");   // pane position after dragging far up and left
    QTest::addColumn<QPoint>("maxima");     // the tile bars' maxima
    QTest::newRow("1000 by 900") << QSize(1000, 900) << QPoint(-249, -403) << QPoint(249, 404);
    QTest::newRow("751 wide") << QSize(751, 900) << QPoint(0, -403) << QPoint(0, 404);
    QTest::newRow("smaller than the view") << QSize(600, 400) << QPoint(0, 0) << QPoint(0, 0);
}

void TestZoomView::tileDragBounds()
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

void TestZoomView::secondZoomStartsAfresh()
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

void TestZoomView::graphChangedSinceStartup()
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

void TestZoomView::returnRestoresOverview()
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
    // The tile keeps its scroll position while hidden, not its picture: nothing keeps that
    // in memory once the map shows.
    QCOMPARE(w.VScroll2->value(), 30);
    QVERIFY(w.Picture2->image().isNull());
}

void TestZoomView::rightClickDuringLeftDrag()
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

void TestZoomView::returnDuringLeftDrag()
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

void TestZoomView::hintPaintedWhole()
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

void TestZoomView::focusFollowsTheView_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("horizontal bar") << true;
    QTest::newRow("vertical bar") << false;
}

void TestZoomView::focusFollowsTheView()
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

void TestZoomView::keysZoomAndReturn_data()
{
    QTest::addColumn<QKeyCombination>("zoomKey");
    QTest::addColumn<QKeyCombination>("returnKey");
    QTest::newRow("menu key") << QKeyCombination(Qt::Key_Menu) << QKeyCombination(Qt::Key_Menu);
    QTest::newRow("Shift+F10, Escape") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F10) << QKeyCombination(Qt::Key_Escape);
}

void TestZoomView::keysZoomAndReturn()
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

void TestZoomView::zoomBeforeFirstActivation()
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

void TestZoomView::handedOverSpawnStartsAfresh()
{
    // A spawn handed over by a later launch, taken on a tile in the middle of a drag: the
    // window is as a fresh start-up of that spawn leaves it, to the pixel, the tile let go of.
    // Then a file start-up refuses: reported as start-up words it, and nothing changes.
    open("First\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,primero y largo\r\n");
    Form1 &w = *m_f->form;
    // The system's pointer stays over the map, where it lights up no control of either window.
    QCursor::setPos(w.mapToGlobal(QPoint(100, 100)));
    writeTile(QStringLiteral("20_17"), QSize(1024, 1024));
    QVERIFY(w.openTile(20, 17));
    press(onWindow(w.Picture2, QPoint(300, 300)));
    moveTo(onWindow(w.Picture2, QPoint(280, 290)));
    QVERIFY(w.HScroll2->value() > 0);

    const QByteArray second = "Second\r\nsin,11000,-19000\r\nany,4200,-21500,9800,-24800,16400,-23100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    m_f->writeGraph(second);
    w.takeHandedOverSpawn();
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Second"));
    release(QPoint(200, 200));
    // Each grabbed as the active window, as a style may paint an inactive one otherwise.
    const QImage handedOver = w.grab().toImage();
    const bool active = w.isActiveWindow();
    FormFixture fresh;
    QCOMPARE(fresh.load(second), 0);
    fresh.form->move(w.pos());
    fresh.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh.form.get()));
    QTRY_COMPARE(fresh.form->isActiveWindow(), active);
    QCOMPARE(fresh.form->grab().toImage(), handedOver);
    QCOMPARE(w.Picture1->image(), fresh.form->Picture1->image());
    QVERIFY(w.Picture2->image().isNull());
    QVERIFY(!w.Text1->isVisible());
    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click Derecho )"));
    QCOMPARE(w.tileName(), QString());
    QCOMPARE(w.state().Dragging, fresh.form->state().Dragging);
    QCOMPARE(w.focusWidget(), w.HScroll1);
    QVERIFY(m_f->reporter.errors.isEmpty());

    const QImage before = w.grab().toImage();
    m_f->writeGraph("Bad\r\nsin,10000,12abc\r\n");
    w.takeHandedOverSpawn();
    QTRY_COMPARE(m_f->reporter.errors,
                 QStringList{QStringLiteral("Type mismatch: graph.txt line 2, field 2 \"12abc\" is not a number")});
    QCOMPARE(w.windowTitle(), QStringLiteral("Second"));
    QCOMPARE(w.grab().toImage(), before);
    QVERIFY(!w.isStopped());
}

void TestZoomView::handOverClosesMenusAndTooltips_data()
{
    QTest::addColumn<bool>("menu");   // the comment box's menu; else a tooltip over the map
    QTest::newRow("the comment's menu") << true;
    QTest::newRow("a tooltip over the map") << false;
}

void TestZoomView::handOverClosesMenusAndTooltips()
{
    // A spawn handed over while the comment box's menu or the map's tooltip is open: it shows
    // without them, as a fresh start-up does, and nothing of the old spawn stays open over it.
    QFETCH(bool, menu);
    open("First\r\nsin,10000,-20000\r\nComentario,primero y largo\r\n");
    Form1 &w = *m_f->form;
    // The program's windows on the screen, besides the viewer's own.
    const auto othersShown = [&] {
        QStringList shown;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != &w && top->isVisible())
                shown << QString::fromLatin1(top->metaObject()->className());
        return shown;
    };
    if (menu) {
        click(w.Text1->mapTo(&w, QPoint(30, 9)), Qt::RightButton);
        QVERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    } else {
        const QPoint at(300, 300);
        QHelpEvent hover(QEvent::ToolTip, at, w.Picture1->mapToGlobal(at));
        QApplication::sendEvent(w.Picture1, &hover);
        QVERIFY(QToolTip::isVisible());
    }
    QCOMPARE(othersShown().size(), 1);

    m_f->writeGraph("Second\r\nsin,11000,-19000\r\nComentario,segundo\r\n");
    w.takeHandedOverSpawn();
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Second"));
    QTRY_COMPARE(othersShown(), QStringList());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(w.Text1->toPlainText(), QStringLiteral("segundo"));
}

QTEST_MAIN(TestZoomView)
#include "tst_zoomview.moc"
