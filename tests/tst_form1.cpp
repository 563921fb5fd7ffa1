/*
 * Qt Test cases that drive Form1 through FormFixture. Each test builds its own fixture and calls
 * load() with the graph text, the arguments and optionally a map supplier. The status load()
 * returns is 0 when the form is ready, 1 after an error and 2 after the launch message. The
 * fixture's reporter collects any message boxes. The tests check the fixed design, the stacking
 * and focus chain, the caption the window system receives, and marker and outline pixels in the
 * map image. They also cover start-up errors, a window stretched past its size, and graph.txt
 * being a pipe or device. Pixel checks first show the window and wait for it to be exposed.
 */
#include "app/commentbox.h"
#include "app/picturepane.h"
#include "app/copying.h"
#include "view/windowdesign.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"
#include "spawn/spawnerror.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>

// Each slot is one test. A slot ending in _data supplies rows for the slot of the same name, which
// reads them with QFETCH.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void designState();
    void stackingAndTabOrder();
    void captionAndView();
    void captionAsRead_data();
    void captionAsRead();
    void noDataRecord();
    void markerPixels();
    void outlineVertices_data();
    void outlineVertices();
    void launchMessage_data();
    void launchMessage();
    void startsAsTheViewer_data();
    void startsAsTheViewer();
    void startupErrors_data();
    void startupErrors();
    void stretchedWindow();
    void spawnNotAFile_data();
    void spawnNotAFile();
};

// Checks the form as constructed, before any graph is loaded.
void TestForm1::designState()
{
    FormFixture f;
    // The form is built directly with no arguments, so none of load()'s start-up steps run.
    f.form = std::make_unique<Form1>(QStringList{}, QString(), f.reporter);
    Form1 &w = *f.form;
    QCOMPARE(w.windowTitle(), QStringLiteral("Vornex Map"));
    QCOMPARE(w.size(), QSize(768, 513));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.windowIcon().pixmap(32, 32).size(), QSize(32, 32));

    // Entries follow the stacking order that stackingAndTabOrder expects, topmost first. Only
    // Text2, the two map bars and Frame1 start out visible.
    struct Expected { QWidget *control; QRect geometry; bool shown; };
    const Expected controls[] = {
        {w.Text1, {8, 8, 49, 19}, false},
        {w.VScroll2, {752, 0, 17, 497}, false},
        {w.HScroll2, {0, 496, 753, 17}, false},
        {w.Text2, {624, 480, 129, 17}, true},
        {w.HScroll1, {0, 496, 753, 17}, true},
        {w.VScroll1, {752, 0, 17, 497}, true},
        {w.Frame1, {752, 480, 17, 33}, true},
        {w.Picture2, {0, 32, 129, 65}, false},
        {w.Picture1, {0, 0, 41, 33}, false},
        {w.Image1, {0, 96, 97, 57}, false},
    };
    for (const Expected &c : controls) {
        QCOMPARE(c.control->geometry(), c.geometry);
        QCOMPARE(c.control->isVisibleTo(&w), c.shown);
    }

    struct Bar { QScrollBar *bar; int maximum; };
    // The map bars' maxima here are the pre-load values. The tile bars start at the 16-bit maximum
    // until a tile sets them.
    for (const Bar &b : {Bar{w.HScroll1, 1642}, Bar{w.VScroll1, 1476}, Bar{w.HScroll2, 32767}, Bar{w.VScroll2, 32767}}) {
        QCOMPARE(b.bar->minimum(), 0);
        QCOMPARE(b.bar->maximum(), b.maximum);
        QCOMPARE(b.bar->value(), 0);
        QCOMPARE(b.bar->singleStep(), 10);
        QCOMPARE(b.bar->pageStep(), 10);
    }

    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click Derecho )"));
    QVERIFY(w.Text2->isReadOnly());
    // Text2 is disabled, so the colour a user sees is the palette's Disabled text role, which is
    // why that role is checked as red.
    QVERIFY(!w.Text2->isEnabled());
    QCOMPARE(w.Text2->palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 0));
    QVERIFY(w.Text1->isReadOnly());
    QVERIFY(w.Text1->toPlainText().isEmpty());
    QCOMPARE(w.Text1->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
    // The map comes with start-up (startsAsTheViewer); no tile before a zoom.
    QVERIFY(w.Picture2->image().isNull());

    // What a screen reader announces.
    const std::pair<QWidget *, QString> spoken[] = {
        {w.Picture1, "World map"}, {w.Picture2, "Region tile"}, {w.HScroll1, "Map horizontal position"},
        {w.VScroll1, "Map vertical position"}, {w.HScroll2, "Tile horizontal position"},
        {w.VScroll2, "Tile vertical position"}, {w.Text1, "Comment"}, {w.Text2, "Hint"}};
    // Every listed control needs both a name and a non-empty description for assistive technology.
    for (const auto &[control, name] : spoken) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }
}

void TestForm1::stackingAndTabOrder()
{
    FormFixture f;
    // A minimal graph: title, one spawn at world 0,0 and a comment record.
    QCOMPARE(f.load("T\r\nsin,0,0\r\nComentario,hola"), 0);
    Form1 &w = *f.form;
    // Children are stacked bottom first, all in the inner area.
    QWidget *const area = w.Picture1->parentWidget();
    QCOMPARE(area->parentWidget(), &w);
    QCOMPARE(area->geometry(), QRect(0, 0, 768, 513));
    QList<QWidget *> stacked;
    // Qt keeps a parent's children in stacking order with the topmost last, so prepending gives a
    // list from the topmost down.
    for (QObject *child : area->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            stacked.prepend(widget);
    QCOMPARE(stacked, (QList<QWidget *>{w.Text1, w.VScroll2, w.HScroll2, w.Text2, w.HScroll1, w.VScroll1,
                                        w.Frame1, w.Picture2, w.Picture1, w.Image1}));

    QList<QWidget *> order{w.HScroll1};
    // Walks the focus chain until it returns to HScroll1. The cap of 12 stops the loop if the
    // chain never closes. Widgets outside the inner area are skipped.
    for (QWidget *next = w.HScroll1->nextInFocusChain(); next != w.HScroll1 && order.size() < 12;
         next = next->nextInFocusChain())
        if (next->parentWidget() == area)
            order << next;
    // Frame1 never takes the focus and has no place in the chain.
    QCOMPARE(order.mid(0, 8), (QList<QWidget *>{w.HScroll1, w.VScroll1, w.Picture1, w.Text1, w.Picture2,
                                                 w.HScroll2, w.VScroll2, w.Text2}));

    // The first focus goes to HScroll1, whose arrow keys pan the map by 10.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // Activation is asynchronous, so the focus is polled rather than read once.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.HScroll1));
    const int before = w.HScroll1->value();
    QTest::keyClick(w.HScroll1, Qt::Key_Right);
    QCOMPARE(w.HScroll1->value(), before + 10);
    // Picture1 is placed at minus the scroll value, so a step of 10 on the bar moves the map 10
    // pixels left.
    QCOMPARE(w.Picture1->pos().x(), -(before + 10));
    QTest::keyClick(w.HScroll1, Qt::Key_Left);
    QCOMPARE(w.HScroll1->value(), before);
    const int top = w.VScroll1->value();
    QTest::keyClick(w.VScroll1, Qt::Key_Down);
    QCOMPARE(w.VScroll1->value(), top + 10);
    QCOMPARE(w.Picture1->pos().y(), -(top + 10));
}


void TestForm1::captionAndView()
{
    FormFixture f;
    QCOMPARE(f.load("Lobo gris\r\nTotal,3\r\nRespawn,10 min\r\nsin,0,0\r\n"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Caption format: title, then each data record as "( key = value )", joined by three spaces.
    QCOMPARE(w.windowHandle()->title(), QStringLiteral("Lobo gris   ( Total = 3 )   ( Respawn = 10 min )"));
    QVERIFY(w.Picture1->isVisibleTo(&w));
    QCOMPARE(w.Picture1->size(), QSize(1808, 2616));
    // With the 1808 by 2616 map, the maxima are the map size minus 751 columns and minus 496 rows.
    QCOMPARE(w.HScroll1->maximum(), 1057);
    QCOMPARE(w.VScroll1->maximum(), 2120);
    // The spawn at world 0,0 is map pixel 658,1308. Scroll values 274 = 658 − 384 and 1052 = 1308
    // − 256 place it at window point 384,256.
    QCOMPARE(w.HScroll1->value(), 274);
    QCOMPARE(w.VScroll1->value(), 1052);
    QCOMPARE(w.Picture1->pos(), QPoint(-274, -1052));
    // No drag is under way right after loading.
    QCOMPARE(w.state().Dragging, qint16(0));
    QVERIFY(!w.Text1->isVisible());
}

void TestForm1::captionAsRead_data()
{
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << QByteArray("Lobo gris\r\nTotal,3\r\nsin,0,0") << "Lobo gris   ( Total = 3 )";
    // Qt treats "[*]" in a widget title as the modified-state placeholder. These rows check that
    // the text reaches the window system unchanged, however many times it appears.
    QTest::newRow("[*] in the title") << QByteArray("Lobo [*] gris\r\nsin,0,0") << "Lobo [*] gris";
    QTest::newRow("[*] everywhere") << QByteArray("[*]\r\nTotal,[*][*]\r\nRespawn,x[*]y[*][*][*]\r\nsin,0,0")
                                    << "[*]   ( Total = [*][*] )   ( Respawn = x[*]y[*][*][*] )";
    // Without a data record, the title line alone is the caption.
    QTest::newRow("near misses") << QByteArray("[*] [* ] [[*]]") << "[*] [* ] [[*]]";
}

void TestForm1::captionAsRead()
{
    QFETCH(QByteArray, graph);
    QFETCH(QString, caption);
    FormFixture f;
    QCOMPARE(f.load(graph), 0);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // What the window system is given, not the widget's own property.
    QCOMPARE(f.form->windowHandle()->title(), caption);
}

void TestForm1::noDataRecord()
{
    FormFixture f;
    // A file with only a title line has no data record to show.
    QCOMPARE(f.load("Only a title"), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.windowTitle(), QStringLiteral("Only a title"));
    // Without a spawn the map stays hidden, and both map bars sit at their pre-load maxima.
    QVERIFY(!w.Picture1->isVisibleTo(&w));
    QCOMPARE(w.HScroll1->maximum(), 1642);
    QCOMPARE(w.HScroll1->value(), 1642);
    QCOMPARE(w.VScroll1->value(), 1476);
    QCOMPARE(w.state().MapWidth, qint16(0));

    FormFixture empty;
    // An empty file keeps the designed default title.
    QCOMPARE(empty.load(QByteArray("")), 0);
    QCOMPARE(empty.form->windowTitle(), QStringLiteral("Vornex Map"));
}

void TestForm1::markerPixels()
{
    // World (0, 0) is map pixel (658, 1308). The emphasised marker's arms are red, its ring
    // green; the map elsewhere keeps its own colours.
    FormFixture f;
    // The "any" record's vertices 1 to 3 are (−100000,−100000), (−90000,−100000) and
    // (−90000,−90000). Vertex 4's X is 0, which ends the outline as a triangle.
    QCOMPARE(f.load("T\r\nTotal,1\r\nsin,0,0\r\nany,-100000,-100000,-90000,-100000,-90000,-90000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), 0);
    const QImage &map = f.form->Picture1->image();
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    // The arms span 6 pixels either side of the centre, 13 pixels in all.
    for (int dx = -6; dx <= 6; ++dx)
        QCOMPARE(map.pixel(658 + dx, 1308), red);
    for (int dy = -6; dy <= 6; ++dy)
        QCOMPARE(map.pixel(658, 1308 + dy), red);
    QCOMPARE(map.pixel(658 + 7, 1308), green);   // the ring at radius 7
    QCOMPARE(map.pixel(658, 1308 - 7), green);
    // A diagonal point inside the ring is on neither arm, so it must not be red.
    QVERIFY(map.pixel(658 + 3, 1308 + 3) != red);
    // The outline's first edge runs along world Y -100000 (map row 809).
    QCOMPARE(map.pixel(160, 809), green);
    // The pane paints what its image holds.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QImage shown = f.form->grab().toImage();
    const QPoint at = f.form->Picture1->mapTo(f.form.get(), QPoint(160, 809));
    // The pane's offset inside the window equals minus the two scroll values.
    QCOMPARE(at, QPoint(160 - f.form->HScroll1->value(), 809 - f.form->VScroll1->value()));
    QCOMPARE(shown.pixel(at), green);
}

void TestForm1::outlineVertices_data()
{
    // World vertices of one outline, in drawing order.
    QTest::addColumn<QList<QPointF>>("vertices");
    // A vertex from the fourth on ends the outline where its X is 0: none of these is.
    const QList<QPointF> square{{10000, 0}, {30000, 0}, {30000, 20000}, {10000, 20000}};
    QList<QPointF> anticlockwise = square;
    std::reverse(anticlockwise.begin(), anticlockwise.end());
    QTest::newRow("square, clockwise") << square;
    QTest::newRow("square, anticlockwise") << anticlockwise;
    QTest::newRow("triangle, up and left") << QList<QPointF>{{30000, 30000}, {0, 10000}, {-20000, 40000}};
    QTest::newRow("three zero-length edges") << QList<QPointF>{{0, 0}, {0, 0}, {0, 0}};
    QTest::newRow("fourteen vertices")
        << QList<QPointF>{{0, 0}, {5000, -8000}, {10000, -16000}, {15000, -8000}, {20000, 0}, {25000, 8000},
                          {30000, 16000}, {25000, 24000}, {20000, 32000}, {15000, 24000}, {10000, 16000},
                          {5000, 8000}, {2500, 4000}, {1000, 2000}};
}

void TestForm1::outlineVertices()
{
    // Every edge sets its first end point, whichever way it runs: each vertex is on the map.
    QFETCH(QList<QPointF>, vertices);
    // Always writes 14 X,Y pairs, padding missing vertices with 0,0. The padded vertex's zero X
    // then ends the outline, so only the listed vertices are drawn.
    QByteArray line("any");
    for (int n = 0; n < 14; ++n) {
        const QPointF v = n < vertices.size() ? vertices[n] : QPointF();
        line += "," + QByteArray::number(v.x()) + "," + QByteArray::number(v.y());
    }
    FormFixture f;
    QCOMPARE(f.load("T\r\n" + line), 0);
    Form1 &w = *f.form;
    // An independent MapGeometry with the same constants predicts each vertex's map pixel.
    MapGeometry geometry;
    geometry.setMapConstants();
    // The first vertex in view, whatever the centring made of the outline.
    geometry.MapWorldX(vertices.first().x());
    geometry.MapWorldY(vertices.first().y());
    // Scrolls so the first vertex sits in the middle of the visible area, keeping at least it on
    // screen.
    w.HScroll1->setValue(geometry.PixelX - WindowDesign::VisibleWidth / 2);
    w.VScroll1->setValue(geometry.PixelY - WindowDesign::VisibleHeight / 2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shown = w.grab().toImage();
    for (const QPointF &v : vertices) {
        geometry.MapWorldX(v.x());
        geometry.MapWorldY(v.y());
        const QPoint at(geometry.PixelX, geometry.PixelY);
        // Every vertex is checked in the image. The screenshot is checked only for vertices that
        // fall inside the visible area.
        QVERIFY2(w.Picture1->image().pixel(at) == qRgb(0, 255, 0),
                 qPrintable(QStringLiteral("vertex %1,%2").arg(at.x()).arg(at.y())));
        const QPoint onWindow = w.Picture1->mapTo(&w, at);
        if (QRect(0, 0, WindowDesign::VisibleWidth, WindowDesign::VisibleHeight).contains(onWindow))
            QCOMPARE(shown.pixel(onWindow), qRgb(0, 255, 0));
    }
}

void TestForm1::launchMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    // Anything other than exactly the single argument "vornex2" gets the launch message. That
    // includes a different case, a trailing blank or an extra argument.
    QTest::newRow("other case") << QStringList{"Vornex2"};
    QTest::newRow("trailing blank") << QStringList{"vornex2 "};
    QTest::newRow("extra argument") << QStringList{"vornex2", "x"};
}

void TestForm1::launchMessage()
{
    QFETCH(QStringList, arguments);
    FormFixture f;
    // No graph.txt at all: the launch check comes first.
    QCOMPARE(f.load(QByteArray(), arguments), 2);
    // The message is the only box shown, and no error is reported alongside it.
    QCOMPARE(f.reporter.launchMessages,
             QStringList{"Debe ejecutar el programa desde el archivo Vornex2.exe\n"
                         "La funcion del mapa se accede desde el boton 'Mapa' en la solapa 'NPC'"});
    QVERIFY(f.reporter.errors.isEmpty());
    // The title stays at its design default because no graph was read.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vornex Map"));
}

void TestForm1::startsAsTheViewer_data()
{
    // Start-up as the viewer runs it, the map decoded on its own thread meanwhile: the map's
    // own error comes before the launch message and before the spawn's error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<bool>("mapFails");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report");   // the one box shown; empty: none
    // "vornex2" is the one argument that passes the launch check.
    const QStringList browser{QStringLiteral("vornex2")};
    const QString mapError = QStringLiteral("Bad picture: the world map cannot be decoded");
    const QString launch = QStringLiteral("Debe ejecutar el programa desde el archivo Vornex2.exe\n"
                                          "La funcion del mapa se accede desde el boton 'Mapa' en la solapa 'NPC'");
    // The spawn row reports nothing and returns 0. The launch row returns 2. Each error row
    // returns 1 with exactly one box.
    QTest::newRow("spawn shown") << browser << QByteArray("T\r\nsin,10000,-20000\r\n") << false << 0 << QString();
    QTest::newRow("launch message") << QStringList() << QByteArray() << false << 2 << launch;
    QTest::newRow("spawn error") << browser << QByteArray("T\r\nsin,1,x") << false << 1
                                 << "Type mismatch: graph.txt line 2, field 2 \"x\" is not a number";
    QTest::newRow("map error before the launch message") << QStringList() << QByteArray() << true << 1 << mapError;
    QTest::newRow("map error before the spawn's") << browser << QByteArray("T\r\nsin,1,x") << true << 1 << mapError;
}

void TestForm1::startsAsTheViewer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, graph);
    QFETCH(bool, mapFails);
    QFETCH(int, status);
    QFETCH(QString, report);
    FormFixture f;
    WorldMapDecoding decoding;
    // Hands load() the image from decoding.take(). When the row asks for a map failure, it throws
    // a BadPicture error after taking the image. That lets the rows check which error wins.
    const auto map = [&] {
        QImage decoded = decoding.take();
        if (mapFails)
            throw SpawnError(ErrorKind::BadPicture, QStringLiteral("cannot be decoded"), QStringLiteral("the world map"));
        return decoded;
    };
    QCOMPARE(f.load(graph, arguments, nullptr, map), status);
    // Launch messages and errors are pooled, because at most one box of either kind may appear.
    const QStringList shown = f.reporter.launchMessages + f.reporter.errors;
    QCOMPARE(shown.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QVERIFY2(shown[0].startsWith(report), qPrintable(shown[0]));
    // Rows that fail stop here, since there is no map to inspect.
    if (status != 0)
        return;
    // The map under the spawn is the one decoded on the thread, with the spawn's marker.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QCOMPARE(f.form->Picture1->image().size(), QSize(MapPixelWidth, MapPixelHeight));
    // The spawn at world 10000,−20000 is map pixel 708,1208. Column 705 lies on the plain marker's
    // green horizontal arm.
    QCOMPARE(f.form->Picture1->image().pixel(708 - 3, 1208), qRgb(0, 255, 0));
    // The window icon is installed application-wide, not only on the form.
    QCOMPARE(QApplication::windowIcon().cacheKey(), f.form->windowIcon().cacheKey());
    QVERIFY(!QApplication::windowIcon().isNull());
}

void TestForm1::startupErrors_data()
{
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<QString>("report");
    // %1 is filled in with the fixture's folder, and separators are converted to the platform's
    // form.
    QTest::newRow("missing") << QByteArray() << "File not found: cannot find %1/graph.txt";
    QTest::newRow("type mismatch") << QByteArray("T\r\nsin,1,2\r\nsin,1,2\r\nsin,10,12abc")
                                   << "Type mismatch: graph.txt line 4, field 2 \"12abc\" is not a number";
    QTest::newRow("empty line") << QByteArray("T\r\n\r\n") << "Subscript out of range: graph.txt line 2 is empty, field 0 is needed";
    // 7000000 × 2616 / 524288 ≈ 34927 rows, plus the origin row near 1308, gives about 36235. That
    // is beyond the 16-bit limit of 32767.
    QTest::newRow("overflow") << QByteArray("T\r\nsin,0,7000000")
                              << "Overflow: graph.txt line 2, field 2 \"7000000\" gives map row 36235.3681641, outside -32768..32767";
}

void TestForm1::startupErrors()
{
    QFETCH(QByteArray, graph);
    QFETCH(QString, report);
    FormFixture f;
    QCOMPARE(f.load(graph), 1);
    QCOMPARE(f.reporter.errors, QStringList{QDir::toNativeSeparators(report.arg(f.folder.path()))});
    // On any start-up error the form is never shown.
    QVERIFY(!f.form->isVisible());
}

void TestForm1::stretchedWindow()
{
    // A window manager may make the window larger than its fixed size: the added area shows
    // the window's background alone, and the map only inside the bars.
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\n"), 0);
    Form1 &w = *f.form;
    // Lifts the fixed maximum size so the window can be resized past its design.
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.resize(1100, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // RGB32 makes pixel() return opaque values that compare directly with palette and qRgb
    // colours.
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(1100, 800));
    const QRgb background = w.palette().color(QPalette::Window).rgb();
    // grab() returns device pixels, so logical coordinates are scaled by the device pixel ratio.
    const qreal scale = shot.devicePixelRatio();
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 1100; x += 7)
            if (x >= 769 || y >= 514)
                QCOMPARE(shot.pixel(int(x * scale), int(y * scale)), background);
    // The map still shows where it did.
    QCOMPARE(w.Picture1->image().pixel(708 - 3, 1208), qRgb(0, 255, 0));
    // The spawn is still centred at window point 384,256, with its arm 3 pixels to the left.
    QCOMPARE(shot.pixel(int((384 - 3) * scale), int(256 * scale)), qRgb(0, 255, 0));

    // A tile's bars still reach its last column and row: End on a 2000 by 1000 tile whose
    // last 40 columns and rows are blue shows them in the columns and rows before the bars.
    QVERIFY(QDir::setCurrent(f.folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    QImage tile(2000, 1000, QImage::Format_RGB32);
    tile.fill(QColor(128, 128, 128));
    // Temporary QPainters end when each statement finishes, so each fill is flushed before the
    // next one and before save().
    QPainter(&tile).fillRect(1960, 0, 40, 1000, Qt::blue);
    QPainter(&tile).fillRect(0, 960, 2000, 40, Qt::blue);
    QVERIFY(tile.save(QStringLiteral("maps/20_17.jpg"), "JPEG", 95));
    // Map pixel 800,1300 falls in region column 20, row 17 under the click rule, so the
    // right-click opens tile 20_17.
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, w.Picture1->mapTo(&w, QPoint(800, 1300)));
    QVERIFY(w.Picture2->isVisible());
    for (QScrollBar *bar : {w.HScroll2, w.VScroll2}) {
        bar->setFocus();
        // End moves each tile bar to its maximum, showing the tile's last columns and rows.
        QTest::keyClick(bar, Qt::Key_End);
    }
    const QImage end = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto blue = [&](int x, int y) {
        // Samples each logical pixel at its centre so that a fractional device pixel ratio still
        // lands inside it.
        const QColor c = end.pixelColor(int((x + 0.5) * scale), int((y + 0.5) * scale));
        // A loose threshold absorbs JPEG colour bleeding at the blue band's edges.
        return c.blue() > 200 && c.red() < 60 && c.green() < 60;
    };
    int blueColumns = 0, blueRows = 0;
    for (int x = 700; x < 752; ++x)
        blueColumns += blue(x, 200);
    for (int y = 440; y < 496; ++y)
        blueRows += blue(200, y);
    // Window columns 711 to 750 and rows 456 to 495, give or take the picture's compression at
    // the edge; the bar's maximum counts a row more than navigation's visible area.
    QVERIFY2(blueColumns >= 39 && blueRows >= 39, qPrintable(QStringLiteral("%1 columns, %2 rows").arg(blueColumns).arg(blueRows)));
    // The outermost blue column and row must be visible, and the pixels just before the band must
    // not be blue.
    QVERIFY(blue(750, 200) && !blue(709, 200) && blue(200, 495) && !blue(200, 454));
}

void TestForm1::spawnNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "a named pipe";
    QTest::newRow("endless device") << "a device";
}

void TestForm1::spawnNotAFile()
{
    // Opening a pipe waits for a writer and a device may never end: neither is read, and
    // start-up reports what it found instead.
    QFETCH(QString, kind);
    FormFixture f;
    const QString graph = f.folder.filePath(QStringLiteral("graph.txt"));
    // mkfifo turns graph.txt into a named pipe. The other row makes graph.txt a symbolic link to
    // /dev/zero. Either row is skipped where the system cannot do this.
    if (kind == u"a named pipe") {
        if (QProcess::execute(QStringLiteral("mkfifo"), {graph}) != 0)
            QSKIP("no named pipes here");
    } else if (!QFile::exists(QStringLiteral("/dev/zero")) || !QFile::link(QStringLiteral("/dev/zero"), graph)) {
        QSKIP("no /dev/zero to link to here");
    }
    // load() must fail with status 1 rather than block on the pipe or read the endless device.
    QCOMPARE(f.load(QByteArray()), 1);
    QCOMPARE(f.reporter.errors,
             QStringList{QStringLiteral("File access error: cannot read %1 (it is %2, not a file)").arg(QDir::toNativeSeparators(graph), kind)});
}

// QTEST_MAIN creates the application object that the widgets need and runs every slot in order.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
