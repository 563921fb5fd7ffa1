// What the tile files give: real-world pictures, pictures cut short or damaged, too large,
// refused from their header, and the reports that leave the map as it was.
#include "processmemory.h"
#include "windowtest.h"

#include <QScopeGuard>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

class TestTileFiles : public WindowTest {
    Q_OBJECT

private slots:
    void truncatedTileShowsWhatDecodes();
    void realWorldTiles_data();
    void realWorldTiles();
    void zoomErrors_data();
    void zoomErrors();
    void headerDecidesZoom();
    void bigTileOpens();
    void zoomOpensTheTileOnce();
    void reportEndsDrag();
};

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

void TestTileFiles::truncatedTileShowsWhatDecodes()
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

void TestTileFiles::realWorldTiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");   // empty: the tile opens
    QTest::newRow("baseline") << "testorig.jpg" << "";
    QTest::newRow("progressive") << "testimgint.jpg" << "";
    QTest::newRow("arithmetic-coded") << "testimgari.jpg" << "";
    QTest::newRow("12-bit samples") << "monkey12.jpg" << "Bad picture: maps/20_17.jpg cannot be";
}

void TestTileFiles::realWorldTiles()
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

void TestTileFiles::zoomErrors_data()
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

void TestTileFiles::zoomErrors()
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

void TestTileFiles::headerDecidesZoom()
{
    // Files of under 2 KB whose header says 65308 by 2411: the width alone decides the
    // report, so nothing is decoded (which took seconds and hundreds of megabytes).
    open();
    Form1 &w = *m_f->form;
    for (const char *file : {"tile-header-65308x2411-a.jpg", "tile-header-65308x2411-b.jpg"}) {
        // Written, not copied: a copy would take the resource's read-only mark, and Windows
        // keeps a read-only file from being written over.
        QFile found(QStringLiteral(":/jpeg/") + QLatin1String(file));
        QFile tile(QStringLiteral("maps/20_17.jpg"));
        QVERIFY(found.open(QIODevice::ReadOnly) && tile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(tile.write(found.readAll()) == found.size());
        tile.close();
        m_f->reporter.errors.clear();
        const bool peaks = ProcessMemory::resetPeak();
        const qint64 before = ProcessMemory::residentKiB();
        click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
        // Nothing decoded, even behind the report: the picture alone would be 600 MiB.
        TileDecoding::waitForGivenUp();
        if (peaks && before > 0) {
            const qint64 held = ProcessMemory::peakKiB() - before;
            QVERIFY2(held < 64 * 1024, qPrintable(QStringLiteral("%1: %2 MiB more at the height").arg(QLatin1String(file)).arg(held / 1024)));
        }
        QCOMPARE(m_f->reporter.errors.size(), 1);
        const QString expected = QDir::toNativeSeparators(QStringLiteral("maps/20_17.jpg"));
        QVERIFY2(m_f->reporter.errors[0].startsWith(QStringLiteral("Overflow: %1 gives a tile scroll maximum 64557, outside -32768..32767").arg(expected)),
                 qPrintable(m_f->reporter.errors[0]));
        QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    }
}

void TestTileFiles::bigTileOpens()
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

void TestTileFiles::reportEndsDrag()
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

QTEST_MAIN(TestTileFiles)
void TestTileFiles::zoomOpensTheTileOnce()
{
    // The header is checked and the picture decoded from one opening of the file.
#ifndef Q_OS_LINUX
    QSKIP("The system's file watcher that counts openings is Linux's");
#else
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1024, 1024));
    const int watcher = inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    const auto closeWatcher = qScopeGuard([&] { close(watcher); });
    QVERIFY(inotify_add_watch(watcher, "maps", IN_OPEN) >= 0);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QTRY_VERIFY(w.Picture2->isVisible());
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && QByteArray(event->name) == "20_17.jpg")
                ++opens;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    QCOMPARE(opens, 1);
#endif
}

#include "tst_tilefiles.moc"
