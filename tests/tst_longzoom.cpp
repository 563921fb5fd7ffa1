// A tile that takes seconds to decode: the busy pointer, a window that goes on painting, input
// dropped meanwhile, and giving the zoom up with Escape or a close request.
#include "noisetile.h"
#include "processmemory.h"
#include "windowtest.h"

#include <QAbstractEventDispatcher>

class TestLongZoom : public WindowTest {
    Q_OBJECT

private slots:
    void busyPointerDuringZoom();
    void windowAliveDuringLongZoom_data();
    void windowAliveDuringLongZoom();
    void giveUpAnswersAtOnce();
    void giveUpsInARowDoNotPileUp();
    void releaseDuringZoom_data();
    void releaseDuringZoom();
    void closeWithARightClick_data();
    void closeWithARightClick();
    void quitDuringZoom_data();
    void quitDuringZoom();
    void handOverWithEscapeAndRightClick_data();
    void handOverWithEscapeAndRightClick();
};

void TestLongZoom::busyPointerDuringZoom()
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

void TestLongZoom::windowAliveDuringLongZoom_data()
{
    QTest::addColumn<QString>("meanwhile");   // what the user does while the tile decodes
    QTest::newRow("clicks and keys") << "input";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the window") << "close";
}

void TestLongZoom::windowAliveDuringLongZoom()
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

// A progressive noise tile, 6144 pixels square: a second or two to decode. Made once.
static const QByteArray &noiseTile()
{
    static const QByteArray bytes = progressiveNoiseJpeg(6144);
    return bytes;
}

static void writeNoiseTile(const QString &name, const QByteArray &bytes = noiseTile())
{
    QFile file(QStringLiteral("maps/%1.jpg").arg(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the noise tile");
}

using ProcessMemory::residentKiB;

void TestLongZoom::giveUpAnswersAtOnce()
{
    // Escape once a long zoom's decoding is under way: the window answers before the decoding
    // gets to its picture, on the map as it was. A key pressed before Escape is dropped; a key
    // and a right-click after it are handled as on an idle window, the right-click zooming
    // into the same tile again while the first decoding ends behind it, which holds on to no
    // picture meanwhile. Nothing is printed for the zoom given up.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("JPEG")));
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const QPoint at = onWindow(w.Picture1, QPoint(800, 1300));
    // The memory one zoom into the tile takes at its height, sampled while it decodes.
    const qint64 beforeOne = residentKiB();
    qint64 peak = beforeOne;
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
    // The keys go once the zoom waits and its decoding holds some of the tile (where the
    // system tells the memory); the least and the most resident meanwhile, the zoom having
    // let the last tile go first.
    qint64 least = -1, most = -1;
    bool escaped = false;
    QTimer keys;
    connect(&keys, &QTimer::timeout, [&] {
        const qint64 now = residentKiB();
        least = least < 0 ? now : std::min(least, now);
        most = std::max(most, now);
        if (escaped || !QGuiApplication::overrideCursor() || (now > 0 && now < least + 16 * 1024))
            return;
        escaped = true;
        QTest::keyClick(window(), Qt::Key_Right);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTest::keyClick(window(), Qt::Key_Right);
        click(at, Qt::RightButton);
    });
    keys.start(10);
    // Straight to the map's handler: nothing after the zoom runs before it returns.
    w.Picture1_MouseUp(2, 0, 800, 1300);
    keys.stop();
    QVERIFY(escaped);
    QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    QCOMPARE(w.Picture1->pos(), mapAt);
    QCOMPARE(w.HScroll1->value(), hValue);
    QCOMPARE(w.state().Dragging, qint16(0));
    // Answered before the picture: a whole zoom holds the picture besides the coefficients,
    // over half its height; one given up at Escape never came near that.
    if (onePeak > 0) {
        const qint64 whole = onePeak - beforeOne, givenUp = most - least;
        qInfo("a whole zoom took %lld MiB at its height, the one given up %lld MiB", whole / 1024, givenUp / 1024);
        QVERIFY2(givenUp < whole / 2, qPrintable(QStringLiteral("%1 MiB of %2").arg(givenUp / 1024).arg(whole / 1024)));
    }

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

void TestLongZoom::releaseDuringZoom_data()
{
    QTest::addColumn<Qt::MouseButton>("button");   // held as the zoom begins
    QTest::addColumn<bool>("onBar");               // on the horizontal bar's right arrow; else on the map
    QTest::newRow("left dragging the map, right-click") << Qt::LeftButton << false;
    QTest::newRow("left on the bar's arrow, menu key") << Qt::LeftButton << true;
    QTest::newRow("right on the map, menu key") << Qt::RightButton << false;
}

void TestLongZoom::releaseDuringZoom()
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
    // Once the zoom waits for its tile (the busy pointer is up): the button let go, then Escape.
    bool released = false;
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
        if (released || !QGuiApplication::overrideCursor())
            return;
        released = true;
        release(held, button);
        QTest::keyClick(window(), Qt::Key_Escape);
    });
    during.start(10);
    const bool dragging = button == Qt::LeftButton && !onBar;
    if (dragging) {
        moveTo(held + QPoint(5, 5));
        QCOMPARE(w.state().Dragging, qint16(-1));
        QTest::mousePress(window(), Qt::RightButton, {}, held + QPoint(5, 5));
        QTest::mouseRelease(window(), Qt::RightButton, {}, held + QPoint(5, 5));
    } else {
        QTest::keyClick(window(), Qt::Key_Menu);
    }
    QVERIFY(released);
    QVERIFY(w.Picture1->isVisible() && !w.Picture2->isVisible());
    const QPoint mapAt = w.Picture1->pos();
    if (!dragging) {
        // Nothing steps the bar any more, and the release started no zoom: a key that comes
        // after all the zoom left behind moves the map by its step alone.
        QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(w.HScroll1).isEmpty());
        const int value = w.HScroll1->value();
        QCoreApplication::postEvent(window(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        QTRY_COMPARE(w.HScroll1->value(), value + 10);
        QCOMPARE(w.Picture1->pos(), mapAt - QPoint(10, 0));
        QVERIFY(!w.Picture2->isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        return;
    }
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
    // A right-button drag does not pan the map.
    QTest::mousePress(window(), Qt::RightButton, {}, QPoint(300, 300));
    moveTo(QPoint(340, 330));
    moveTo(QPoint(380, 360));
    QCOMPARE(w.Picture1->pos(), mapAt);
    // The decoding given up has the tile open until it ends, which on Windows keeps the file.
    TileDecoding::waitForGivenUp();
    QVERIFY(QFile::remove(QStringLiteral("maps/20_17.jpg")));
    QTest::mouseRelease(window(), Qt::RightButton, {}, QPoint(380, 360));
}


void TestLongZoom::giveUpsInARowDoNotPileUp()
{
    // Twenty zooms into a large baseline tile, each given up with Escape as it begins, then one
    // left alone: one tile decodes at a time and a decoding given up lets go of its picture, so
    // at its height the program holds no more than two tiles' pictures, and the last zoom shows
    // its tile.
    if (!ProcessMemory::resetPeak())
        QSKIP("the system does not tell this program's peak memory");
    constexpr int Side = 4096;
    constexpr qint64 PictureKiB = qint64(Side) * Side * 4 / 1024;
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"), noiseJpeg(Side, false));
    ProcessMemory::resetPeak();
    const qint64 before = residentKiB();
    for (int round = 0; round < 20; ++round) {
        QTimer::singleShot(0, &w, [&] { QTest::keyClick(window(), Qt::Key_Escape); });
        w.Picture1_MouseUp(2, 0, 800, 1300);
        QVERIFY2(w.Picture1->isVisible() && !w.Picture2->isVisible(), qPrintable(QString::number(round)));
    }
    w.Picture1_MouseUp(2, 0, 800, 1300);
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(w.Picture2->size(), QSize(Side, Side));
    const qint64 heldKiB = ProcessMemory::peakKiB() - before;
    qInfo("at its height the program held %lld MiB more; a picture is %lld MiB", heldKiB / 1024, PictureKiB / 1024);
    QVERIFY2(heldKiB < 2 * PictureKiB + PictureKiB / 4, qPrintable(QStringLiteral("%1 MiB").arg(heldKiB / 1024)));
}

void TestLongZoom::closeWithARightClick_data()
{
    QTest::addColumn<bool>("zooming");   // a zoom waits for its tile as the two come
    QTest::newRow("idle window") << false;
    QTest::newRow("during a zoom") << true;
}

void TestLongZoom::closeWithARightClick()
{
    // The window system asks the window to close and a right-click on the map comes with it:
    // the window closes, and no tile is decoded for it, whether a zoom was under way or not.
    // (The real window's end, and its memory, in tst_xzoom.)
    QFETCH(bool, zooming);
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const QPoint at = onWindow(w.Picture1, QPoint(800, 1300));
    const auto closeAndClick = [&] {
        window()->close();
        click(at, Qt::RightButton);
    };
    if (zooming) {
        bool sent = false;
        QTimer during;
        connect(&during, &QTimer::timeout, [&] {
            if (!sent && QGuiApplication::overrideCursor()) {
                sent = true;
                closeAndClick();
            }
        });
        during.start(10);
        w.Picture1_MouseUp(2, 0, 800, 1300);
        QVERIFY(sent);
    } else {
        closeAndClick();
    }
    // Whatever the zoom left to deliver.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.isZooming());
    QVERIFY2(w.Picture2->image().isNull(), "a tile was decoded for the closed window");
    QCOMPARE(w.tileName(), QString());
}

void TestLongZoom::quitDuringZoom_data()
{
    QTest::addColumn<QString>("request");
    // QCoreApplication::quit(); the session's end, which sends the application the same
    // request (the X session manager, Windows' end of session); QCoreApplication::exit(),
    // which ends the program's event loops without asking its windows.
    QTest::newRow("quit") << "quit";
    QTest::newRow("the session ends") << "session";
    QTest::newRow("exit") << "exit";
}

void TestLongZoom::quitDuringZoom()
{
    // Asked to end while a long zoom waits for its tile: the zoom is given up at once, as for a
    // close request, and the program's event loop ends with status 0; no tile shows, and no
    // picture of it was made. A quit request closes the window as a close request does.
    QFETCH(QString, request);
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const bool peaks = ProcessMemory::resetPeak();
    const qint64 before = residentKiB();
    bool asked = false, tileShown = false;
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
        if (asked || !QGuiApplication::overrideCursor())
            return;
        asked = true;
        if (request == u"quit") {
            QCoreApplication::quit();
        } else if (request == u"session") {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        } else {
            QCoreApplication::exit(0);
        }
    });
    during.start(10);
    QTimer::singleShot(0, &w, [&] {
        w.Picture1_MouseUp(2, 0, 800, 1300);
        tileShown = w.Picture2->isVisible();
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(asked);
    QVERIFY(!tileShown);
    QCOMPARE(w.isVisible(), request == u"exit");
    // A picture of the tile is 144 MiB.
    if (peaks && before > 0) {
        const qint64 held = ProcessMemory::peakKiB() - before;
        QVERIFY2(held < 6144LL * 6144 * 4 / 1024 / 2, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
    }
}

void TestLongZoom::handOverWithEscapeAndRightClick_data()
{
    QTest::addColumn<QStringList>("order");   // what comes while the zoom waits, in one go
    QTest::newRow("Escape, right-click, hand-over") << QStringList{"escape", "click", "hand-over"};
    QTest::newRow("hand-over, Escape, right-click") << QStringList{"hand-over", "escape", "click"};
    QTest::newRow("Escape, hand-over, right-click") << QStringList{"escape", "hand-over", "click"};
}

void TestLongZoom::handOverWithEscapeAndRightClick()
{
    // A spawn handed over while a zoom waits, with Escape and a right-click at the view's
    // centre in the same go: the new spawn shows on the map, centred, and the right-click,
    // aimed at the old spawn's map, opens no tile on the new one, where the same region lies
    // under the pointer.
    QFETCH(QStringList, order);
    open();
    Form1 &w = *m_f->form;
    writeNoiseTile(QStringLiteral("20_17"));
    const QPoint centre(384, 256);
    const QPoint onMap = w.Picture1->mapFrom(&w, centre);
    m_f->writeGraph("Second\r\nsin,11000,-19000\r\n");
    bool sent = false;
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
        if (sent || !QGuiApplication::overrideCursor())
            return;
        sent = true;
        for (const QString &step : order) {
            if (step == u"escape")
                QTest::keyClick(window(), Qt::Key_Escape);
            else if (step == u"click")
                click(centre, Qt::RightButton);
            else
                w.takeHandedOverSpawn();
        }
    });
    during.start(10);
    w.Picture1_MouseUp(2, 0, float(onMap.x()), float(onMap.y()));
    QVERIFY(sent);
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Second"));
    QCoreApplication::sendPostedEvents();
    QVERIFY(!w.isZooming());
    QVERIFY2(!w.Picture2->isVisible() && w.Picture2->image().isNull(), "the right-click opened a tile of the new spawn");
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The new spawn's point at the centre of the view.
    FormFixture fresh;
    QCOMPARE(fresh.load("Second\r\nsin,11000,-19000\r\n"), 0);
    QCOMPARE(w.HScroll1->value(), fresh.form->HScroll1->value());
    QCOMPARE(w.VScroll1->value(), fresh.form->VScroll1->value());
}

QTEST_MAIN(TestLongZoom)
#include "tst_longzoom.moc"
