// Runs the real viewer in a real X window (under Xvfb), moves the real pointer with xdotool
// and reads the screen's pixels.
#include "noisetile.h"
#include "processmemory.h"
#include "xscreen.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

using xscreen::pixelAt;
using xscreen::windowsNamed;
using xscreen::xdotool;

namespace {

// A progressive noise tile, 8192 pixels square: seconds to decode, and all of it is read
// before the last pass writes a row. Made once.
const QByteArray &noiseTile()
{
    static const QByteArray bytes = progressiveNoiseJpeg(8192);
    return bytes;
}

// What a decoding of noiseTile() holds, in KiB: once it has begun, the tile's coefficients (two
// bytes for each of a pixel's one and a half samples); in its last pass the picture too.
constexpr qint64 NoiseCoefficientsKiB = 8192LL * 8192 * 3 / 1024;
constexpr qint64 NoisePictureKiB = 8192LL * 8192 * 4 / 1024;
// Less than a decoding holds that went on to write half its picture.
constexpr qint64 NoiseCutShortKiB = NoiseCoefficientsKiB + NoisePictureKiB / 2;

// How far process `pid` has read its tile maps/20_17.jpg; -1 while it does not have it open.
qint64 tileReadTo(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (!QFile::symLinkTarget(fds.filePath(fd)).endsWith(QLatin1String("maps/20_17.jpg")))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (info.open(QIODevice::ReadOnly))
            for (const QByteArray &line : info.readAll().split('\n'))
                if (line.startsWith("pos:"))
                    return line.mid(4).trimmed().toLongLong();
    }
    return -1;
}

// Whether the map moved by `shift` (pane pixels, as a drag or a bar moves it) between
// `before` and `after`, pictures of the visible map: the middle of `after` shows what showed
// `shift` further on in `before`.
bool movedBy(const QImage &before, const QImage &after, QPoint shift)
{
    const QRect middle(100, 100, 500, 300);
    return after.copy(middle) == before.copy(middle.translated(shift));
}

// Where the emphasised marker's arms cross in `view`, a picture of the visible map; (-1, -1)
// where it shows no marker.
QPoint markerIn(const QImage &view)
{
    const auto red = [&](QPoint p) { return view.rect().contains(p) && xscreen::isRed(view.pixel(p)); };
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            const QPoint c(x, y);
            if (red(c) && red(c + QPoint(-6, 0)) && red(c + QPoint(6, 0)) && red(c + QPoint(0, -6))
                && red(c + QPoint(0, 6)) && !red(c + QPoint(-8, 0)) && !red(c + QPoint(0, -8)))
                return c;
        }
    return {-1, -1};
}

} // namespace

class TestXWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dragZoomAndReturn();
    void wheelOverBarAndHint();
    void boxesStandAloneWithIcon();
    void menuKeyFromCommentBox();
    void commentCaretBlinks();
    void commentDragKeepsItsLine_data();
    void commentDragKeepsItsLine();
    void commentLetsGoOfTheKeys();
    void commentPressInSelection();
    void wheelOverLongComment();
    void stretchedWindow();
    void aliveDuringLongZoom();
    void giveUpAtOnce();
    void inputAfterEscape();
    void releaseDuringZoom();
    void closeDuringZoomKeepsClipboard();
    void closeWithARightClick_data();
    void closeWithARightClick();
    void givenUpPngSaysNothing();
    void oneWindowTakesTheNextSpawn();
    void oneWindowKeepsItsSpawnOnABadFile();
    void oneWindowReplacesStartupsErrorBox();
    void oneWindowGivesUpAZoom();
    void oneWindowComesToTheDesktopInUse();
    void oneWindowClosesMenusAndTooltips();
    void oneWindowForLaunchesAtOnce();
    void oneWindowAfterAKilledViewer();
    void windowsOfTheirOwn_data();
    void windowsOfTheirOwn();
    void saveWritesWhatTheExporterWrites();
    void saveIntoAFolderThatRefuses();
    void saveInTheFormatTheNameAsks();
    void returnLetsTheTileGo();
    void cleanupTestCase();

private:
    // Properties of X window `window` as xprop prints them.
    QString xprop(const QString &window, const QStringList &properties);
    // A second viewer in a folder of its own with `graph` and tile 20_17 (1024 by 1024); its window's id,
    // found by `title` (a regular expression), and its inner area's screen position.
    QString startViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &graph, const QString &title,
                        const QStringList &arguments = {QStringLiteral("vornex2")}, QPoint *origin = nullptr);
    // Without --sync, which waits for ever when the pointer is there already: until the X
    // server has it there.
    void pointerAt(QPoint screenPixel)
    {
        xdotool({"mousemove", QString::number(screenPixel.x()), QString::number(screenPixel.y())});
        QTRY_COMPARE(QCursor::pos(), screenPixel);
    }
    bool isRedAt(QPoint screenPixel) { return xscreen::isRed(pixelAt(screenPixel)); }
    // Window pixels of the first viewer's inner area.
    bool isRed(QPoint windowPixel) { return isRedAt(m_origin + windowPixel); }
    // A viewer as startViewer() starts it, focused, whose tile 20_17 and those around it are
    // noiseTile(); false if it did not start.
    bool startLongZoomViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QString *window, QPoint *origin);
    // A viewer as startViewer() starts it, focused, with the comment "Aparece de noche junto al
    // rio" (29 characters: the box is 241 by 19 at (8, 8)) and its marker at the view's centre.
    bool startCommentViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QPoint *origin);
    // What the screen shows inside the frame of that comment box.
    QImage shortCommentBox(QPoint origin)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, origin.x() + 9, origin.y() + 9, 239, 17).toImage();
    }
    // Which of the comment's characters look otherwise in `box` than in `plain`: "x" for
    // those, "." for the others. Character n, blanks as the others, covers columns 2 + 8n to
    // 9 + 8n of these pictures (3 + 8n to 10 + 8n of the box); its inner columns alone are
    // looked at, where no caret stands.
    static QString changedCharacters(const QImage &box, const QImage &plain)
    {
        QString cells;
        for (int n = 0; n < 29; ++n) {
            bool changed = false;
            for (int y = 0; y < box.height(); ++y)
                for (int x = 3 + 8 * n; x <= 8 + 8 * n; ++x)
                    changed = changed || box.pixel(x, y) != plain.pixel(x, y);
            cells += changed ? u'x' : u'.';
        }
        return cells;
    }
    // The screen pixel where a press puts the caret before character n of that comment.
    static QPoint beforeCharacter(QPoint origin, int n) { return origin + QPoint(8 + 4 + 8 * n, 8 + 9); }
    // Drags the real pointer over the comment from before character `from` to before `to`.
    void dragOverComment(QPoint origin, int from, int to, int step)
    {
        pointerAt(beforeCharacter(origin, from));
        xdotool({"mousedown", "1"});
        for (int n = from + step; n <= to; n += step)
            pointerAt(beforeCharacter(origin, n));
        xdotool({"mouseup", "1"});
    }
    // What the screen shows of the map's visible area.
    QImage visibleMap(QPoint origin) { return xscreen::grab(QRect(origin, QSize(752, 496))); }
    // What the screen shows of a viewer's inner area, bars, hint and comment included.
    QImage innerArea(QPoint origin) { return xscreen::grab(QRect(origin, QSize(768, 513))); }
    // Launches the viewer of `folder` as the browser does and waits for it to end; its status,
    // -1 if it did not end.
    static int launchToEnd(QTemporaryDir &folder, QByteArray *printed = nullptr);
    // `folder` laid out as startViewer() does it, with one window chosen, and its viewer, on a
    // spawn titled `title`, killed: its socket is left behind. False if the viewer did not show.
    bool layOutKilled(QTemporaryDir &folder, const QByteArray &title);
    // Saves the viewer's picture with Ctrl+S, choosing `path` in its save dialog, or what the
    // dialog offers when `path` is empty.
    void saveWithDialog(const QString &window, const QString &path);

    QTemporaryDir m_folder;
    // The viewers' runtime folder, where one window's sockets go: those of viewers the tests
    // kill go with it.
    QTemporaryDir m_runtime;
    QProcess m_viewer;
    QPoint m_origin;   // screen position of the window's inner area
};

void TestXWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // The viewer reads graph.txt beside itself and tiles from maps/ of its working folder.
    const QString viewer = m_folder.filePath(QStringLiteral("spawnmap"));
    QVERIFY(QFile::copy(QStringLiteral(VIEWER_PATH), viewer));
    QFile graph(m_folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(graph.open(QIODevice::WriteOnly));
    graph.write("Xvfb test\r\nTotal,1\r\nsin,10000,-20000\r\n");
    graph.close();
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("maps")));
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    QVERIFY(tile.save(m_folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));

    m_viewer.setWorkingDirectory(m_folder.path());
    m_viewer.start(viewer, {QStringLiteral("vornex2")});
    QVERIFY(m_viewer.waitForStarted());
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Xvfb test"}).section(u'\n', 0, 0);
    QVERIFY(!window.isEmpty());
    m_origin = xscreen::windowGeometry(window).topLeft();
}

void TestXWindow::cleanup()
{
    // A test that failed with a button held lets it go, so that the next one starts afresh.
    if (QTest::currentTestFailed())
        xdotool({"mouseup", "1", "mouseup", "3"});
}

void TestXWindow::dragZoomAndReturn()
{
    const auto pointer = [&](QPoint windowPixel) {
        const QPoint at = m_origin + windowPixel;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    };
    // World (10000, -20000) is map pixel (708, 1208); the view centres it at window (384, 256).
    // The emphasised marker's arms are red.
    QTRY_VERIFY(isRed(QPoint(384 - 3, 256)));
    QVERIFY(isRed(QPoint(384, 256 + 3)));

    // Drag the map 100 left and 50 up in steps.
    pointer(QPoint(400, 300));
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i)
        pointer(QPoint(400 - 20 * i, 300 - 10 * i));
    xdotool({"mouseup", "1"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(384 - 3, 256)));

    // Right-click on the marker opens tile 20_17, where the point is tile pixel (157, 201).
    pointer(QPoint(284, 206));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(157 - 3, 201)));
    QVERIFY(!isRed(QPoint(284 - 3, 206)));

    // Right-click again: the map is back where it was.
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(157 - 3, 201)));
}

QString TestXWindow::xprop(const QString &window, const QStringList &properties)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), QStringList{"-id", window} + properties);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString TestXWindow::startViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &graph, const QString &title,
                                 const QStringList &arguments, QPoint *origin)
{
    const QString program = folder.filePath(QStringLiteral("spawnmap"));
    QFile::copy(QStringLiteral(VIEWER_PATH), program);
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    if (file.open(QIODevice::WriteOnly))
        file.write(graph);
    file.close();
    QDir(folder.path()).mkpath(QStringLiteral("maps"));
    // Larger than the view both ways, so that both tile bars pan; the spawn's point is tile
    // pixel (313, 401).
    QImage tile(1024, 1024, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    tile.save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95);
    viewer.setWorkingDirectory(folder.path());
    viewer.start(program, arguments);
    if (!viewer.waitForStarted())
        return {};
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", title}).section(u'\n', 0, 0);
    if (origin)
        *origin = xscreen::windowGeometry(window).topLeft();
    return window;
}

void TestXWindow::wheelOverBarAndHint()
{
    // Over the vertical bar and the hint box a notch moves the map as over the map: three
    // arrow steps, 30 pixels; a bar's own wheel would move it 10.
    pointerAt(m_origin + QPoint(384, 256));
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    pointerAt(m_origin + QPoint(760, 100));
    xdotool({"click", "5"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 176)));
    pointerAt(m_origin + QPoint(700, 488));
    xdotool({"click", "5"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 146)));
    xdotool({"click", "4"});
    xdotool({"click", "4"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
}

void TestXWindow::boxesStandAloneWithIcon()
{
    // The launch box and a start-up error box: top-level windows of their own, named after the
    // program and carrying its icon; Enter closes them and the status tells which it was.
    const struct { QStringList arguments; QByteArray graph; int status; } cases[] = {
        {{}, "Box test\r\nsin,10000,-20000\r\n", 2},
        {{QStringLiteral("vornex2")}, "Box test\r\nsin,10000,x\r\n", 1},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        QProcess viewer;
        const QString box = startViewer(folder, viewer, c.graph, QStringLiteral("^spawnmap$"), c.arguments);
        QVERIFY(!box.isEmpty());
        const QString properties = xprop(box, {"WM_NAME", "WM_TRANSIENT_FOR", "_NET_WM_ICON"});
        QVERIFY2(properties.contains(QLatin1String("WM_NAME(STRING) = \"spawnmap\"")) ||
                 properties.contains(QLatin1String("WM_NAME(UTF8_STRING) = \"spawnmap\"")), qPrintable(properties));
        // Qt makes every dialog transient for its unmapped group leader, which window managers
        // read as no owner at all; never for the viewer's window, which is not shown.
        const qsizetype owner = properties.indexOf(QLatin1String("WM_TRANSIENT_FOR(WINDOW): window id # "));
        if (owner >= 0) {
            const QString id = properties.mid(owner + 38).section(u'\n', 0, 0).trimmed();
            QVERIFY2(xprop(id, {"WM_CLIENT_LEADER"}).contains(QLatin1String("window id # ") + id), qPrintable(properties));
        }
        // Every size of the icon, so that no taskbar scales one up.
        for (int size : {16, 24, 32, 48, 64})
            QVERIFY2(properties.contains(QStringLiteral("Icon (%1 x %1)").arg(size)), qPrintable(properties.left(300)));
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});
        QVERIFY(viewer.waitForFinished(10000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), c.status);
    }
}

void TestXWindow::menuKeyFromCommentBox()
{
    // In the comment box the menu key, Shift+F10 and a right-click open the box's own menu, a
    // window of its own: Select All and Copy there put the comment on the clipboard, and
    // Escape closes it without opening the region tile. With the focus elsewhere the menu key
    // still opens the tile at the view's centre.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Menu test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Menu test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    pointerAt(origin + QPoint(384, 256));
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The viewer's windows on the screen but its own: its menus.
    const auto menus = [&] {
        QStringList shown = xdotool({"search", "--onlyvisible", "--pid", QString::number(viewer.processId())})
                                .split(u'\n', Qt::SkipEmptyParts);
        shown.removeAll(window);
        return shown.size();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The third Tab from the start is the comment box.
    for (int i = 0; i < 3; ++i)
        xdotool({"key", "Tab"});
    xdotool({"key", "Menu"});
    QTRY_COMPARE(menus(), 1);
    // Copy is off without a selection: Up goes to Select All.
    xdotool({"key", "Up", "Return"});
    QTRY_COMPARE(menus(), 0);
    xdotool({"key", "shift+F10"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "c"});
    QTRY_COMPARE(menus(), 0);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texto"));

    pointerAt(origin + QPoint(8 + 20, 8 + 9));
    xdotool({"click", "3"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "Escape"});
    QTRY_COMPARE(menus(), 0);
    xdotool({"key", "Menu"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "Escape"});
    QTRY_COMPARE(menus(), 0);
    // The last Escape opened no tile: keys after it still reach the box, and the map is as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    xdotool({"key", "ctrl+a", "ctrl+c"});
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texto"));
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(313 - 3, 401)));

    // Tab leaves the box; the menu key zooms into the region under the pointer.
    xdotool({"key", "Tab"});
    pointerAt(origin + QPoint(384, 256));
    xdotool({"key", "Menu"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    QCOMPARE(menus(), 0);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::commentCaretBlinks()
{
    // Given the focus by the keyboard in a real window, the comment box shows its caret and
    // hides it by turns at the platform's rate (a second a cycle here); with the focus gone it
    // shows none.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Blink test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Blink test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // Inside the frame of the box, 49 by 19 at (8, 8).
    const QRect box(origin + QPoint(9, 9), QSize(47, 17));
    const QImage plain = xscreen::grab(box);
    const auto caretShown = [&] { return xscreen::grab(box) != plain; };
    // The viewer's timers run late on a busy machine, never early (but for the 5% of Qt's
    // coarse timers): the clock, started before the focus came, is read against that alone.
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    // The third Tab from the start is the comment box.
    for (int i = 0; i < 3; ++i)
        xdotool({"key", "Tab"});
    // Shown, hidden, shown, hidden, shown: each turn half a second at the soonest.
    for (int turn = 0; turn <= 4; ++turn) {
        QTRY_COMPARE(caretShown(), turn % 2 == 0);
        const qint64 elapsed = sinceFocus.elapsed();
        QVERIFY2(elapsed >= turn * 500 * 9 / 10, qPrintable(QStringLiteral("turn %1 after %2 ms").arg(turn).arg(elapsed)));
    }
    // With the focus gone the box shows as before for longer than a turn of the caret, until
    // the wheel, turned after that, has moved the map: the viewer has caught up meanwhile.
    xdotool({"key", "Tab"});
    QTRY_VERIFY(!caretShown());
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < 1200)
        QVERIFY2(!caretShown(), qPrintable(QStringLiteral("a caret after %1 ms without the focus").arg(away.elapsed())));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "5"});
    while (!isRedAt(origin + QPoint(384 - 3, 256 - 30)))
        QVERIFY2(!caretShown() && away.elapsed() < 20000, "a caret without the focus, or the wheel not applied");
    QVERIFY(!caretShown());
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::commentDragKeepsItsLine_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("100%") << 1.0;
    QTest::newRow("125%") << 1.25;
}

void TestXWindow::commentDragKeepsItsLine()
{
    // A one-line comment, selected by a drag with the real pointer held below the box while it
    // would scroll: once the selection and the caret are gone, the box shows what it showed,
    // at 100% and on a scaled screen.
    QFETCH(double, scale);
    QTemporaryDir folder;
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer,
                                       "Drag test\r\nTotal,1\r\nsin,10000,-20000\r\n"
                                       "Comentario,Aparece de noche junto al rio grande del norte\r\n",
                                       QStringLiteral("^Drag test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    // Window pixels to screen pixels.
    const auto at = [&](int x, int y) { return origin + QPoint(qRound(x * scale), qRound(y * scale)); };
    // The box, 377 by 19 at (8, 8), less a screen pixel all round.
    const QRect box(at(8, 8) + QPoint(1, 1), at(8 + 377, 8 + 19) - QPoint(2, 2));
    const auto shownBox = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, box.x(), box.y(), box.width(), box.height()).toImage();
    };
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(at(384 - 3, 256)));
    const QImage before = shownBox();
    pointerAt(at(8 + 14, 8 + 16));
    xdotool({"mousedown", "1"});
    pointerAt(at(8 + 300, 8 + 80));
    // Held there until the viewer has turned the caret at the selection's end there and back,
    // a second of its own time, in which the drag would have scrolled the box. The selection
    // shows where more columns differ than a caret's.
    const auto columnsDiffering = [](const QImage &one, const QImage &other) {
        int columns = 0;
        for (int x = 0; x < one.width(); ++x) {
            bool differs = false;
            for (int y = 0; y < one.height() && !differs; ++y)
                differs = one.pixel(x, y) != other.pixel(x, y);
            columns += differs;
        }
        return columns;
    };
    QImage selected;
    QTRY_VERIFY(columnsDiffering(selected = shownBox(), before) > 4);
    QTRY_VERIFY(shownBox() != selected);
    QTRY_VERIFY(shownBox() == selected);
    xdotool({"mouseup", "1"});
    // A click in the box ends the selection; Tab takes the focus, and the caret, away.
    pointerAt(at(8 + 14, 8 + 10));
    xdotool({"click", "1"});
    xdotool({"key", "Tab"});
    const auto differing = [&] {
        const QImage after = shownBox();
        int count = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                count += before.pixel(x, y) != after.pixel(x, y);
        return count;
    };
    QTRY_VERIFY2(differing() == 0, qPrintable(QStringLiteral("%1 pixels of the box differ").arg(differing())));
    viewer.kill();
    viewer.waitForFinished(5000);
}

bool TestXWindow::startCommentViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QPoint *origin)
{
    const QString window = startViewer(folder, viewer,
                                       title + "\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio\r\n",
                                       QLatin1Char('^') + QLatin1String(title), {QStringLiteral("vornex2")}, origin);
    if (window.isEmpty())
        return false;
    xdotool({"windowfocus", "--sync", window});
    return QTest::qWaitFor([&] { return isRedAt(*origin + QPoint(384 - 3, 256)); });
}

void TestXWindow::commentLetsGoOfTheKeys()
{
    // With "de noche" selected in the comment by the real pointer, a click on the map gives the
    // keys back to the map's bar: Right five times moves the map 50 pixels, the box shows
    // neither the selection nor a caret, and Ctrl+C copies the view.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    QVERIFY(startCommentViewer(folder, viewer, "Keys test", &origin));
    const QImage plain = shortCommentBox(origin);
    dragOverComment(origin, 8, 16, 2);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("........xxxxxxxx............."));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    pointerAt(origin + QPoint(400, 300));
    xdotool({"click", "1"});
    for (int i = 0; i < 5; ++i)
        xdotool({"key", "Right"});
    QTRY_VERIFY(isRedAt(origin + QPoint(334 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    QTRY_VERIFY(shortCommentBox(origin) == plain);
    xdotool({"key", "ctrl+c"});
    QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(752, 496));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::commentPressInSelection()
{
    // A press inside the comment's selection, and a drag, select anew from the press: with the
    // real pointer the window system's drag and drop never starts.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    QVERIFY(startCommentViewer(folder, viewer, "Press test", &origin));
    const QImage plain = shortCommentBox(origin);
    dragOverComment(origin, 8, 16, 2);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("........xxxxxxxx............."));
    dragOverComment(origin, 11, 14, 1);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("...........xxx..............."));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::wheelOverLongComment()
{
    // The real wheel over a comment of 22 lines in its three-line box scrolls the comment by
    // the platform's three lines a notch, no further up than its first line, and the map stays.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    // Line k holds 4(k + 1) x's, so how far its ink reaches tells which line it is.
    QByteArray comment;
    for (int k = 0; k < 22; ++k)
        comment += QByteArray(4 * (k + 1), 'x') + QByteArray(k < 21 ? 91 - 4 * (k + 1) : 0, ' ');
    const QString window = startViewer(folder, viewer, "Wheel test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario," + comment + "\r\n",
                                       QStringLiteral("^Wheel test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The line on the box's first: from the last red column of its rows.
    const auto firstLine = [&] {
        const QImage rows = QGuiApplication::primaryScreen()->grabWindow(0, origin.x() + 8, origin.y() + 9, 737, 16).toImage();
        int right = -1;
        for (int y = 0; y < rows.height(); ++y)
            for (int x = 0; x < rows.width(); ++x)
                if (qRed(rows.pixel(x, y)) > 200 && qGreen(rows.pixel(x, y)) < 90)
                    right = qMax(right, x);
        return qRound(((right - 3) / 8.0 + 1) / 4) - 1;
    };
    QCOMPARE(firstLine(), 0);
    pointerAt(origin + QPoint(8 + 300, 8 + 25));
    xdotool({"click", "5"});
    QTRY_COMPARE(firstLine(), 3);
    xdotool({"click", "4"});
    QTRY_COMPARE(firstLine(), 0);
    // Up again at the first line, then down: once the comment shows the down, the up before
    // it was taken too, and neither moved the map.
    xdotool({"click", "4"});
    xdotool({"click", "5"});
    QTRY_COMPARE(firstLine(), 3);
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::stretchedWindow()
{
    // With no window manager to heed the fixed size, X gives the window the size a tool asks
    // for: the added area shows the window's background, one colour, and no map.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Stretch test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Stretch test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QSize stretched(1000 - origin.x(), 760 - origin.y());
    xdotool({"windowsize", window, QString::number(stretched.width()), QString::number(stretched.height())});
    QTRY_COMPARE(xdotool({"getwindowgeometry", window}).section(QStringLiteral("Geometry: "), 1).trimmed(),
                 QStringLiteral("%1x%2").arg(stretched.width()).arg(stretched.height()));
    // Once the added area is painted: the first pixel there that shows otherwise than the
    // bottom right corner, a grey, or none.
    const auto otherThanBackground = [&] {
        const QImage shot = xscreen::grab(QRect(origin, stretched));
        const QRgb background = shot.pixel(stretched.width() - 1, stretched.height() - 1);
        if (qRed(background) != qGreen(background))
            return QStringLiteral("the corner is not grey");
        for (int y = 0; y < stretched.height(); y += 5)
            for (int x = 0; x < stretched.width(); x += 5)
                if ((x >= 769 || y >= 514) && shot.pixel(x, y) != background)
                    return QStringLiteral("%1, %2").arg(x).arg(y);
        return QString();
    };
    QTRY_VERIFY2(otherThanBackground().isEmpty(), qPrintable(otherThanBackground()));
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
}

// Asks window `id` to close as a window manager does: WM_DELETE_WINDOW; with `rightClick`, the
// right button is pressed and let go where the pointer is in the same X flush, as a mouse
// would, and the X server has done both on return.
static void askToClose(const QString &id, bool rightClick = false)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const auto atom = [&](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(id.toULong());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    if (rightClick) {
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)})
            xcb_test_fake_input(connection, type, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_flush(connection);
}

void TestXWindow::aliveDuringLongZoom()
{
    // A tile that takes seconds to decode. Meanwhile a window laid over the viewer and taken
    // away leaves no hole, and a second right-click is not applied once the tile shows; asked
    // to close meanwhile, the viewer ends, with status 0.
    for (const bool closing : {false, true}) {
        QTemporaryDir folder;
        QProcess viewer;
        QString window;
        QPoint origin;
        QVERIFY(startLongZoomViewer(folder, viewer, "Long zoom", &window, &origin));
        const QRgb map = pixelAt(origin + QPoint(100, 100));
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) >= 0);
        if (closing) {
            askToClose(window);
            QVERIFY(viewer.waitForFinished(30000));
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 0);
            continue;
        }
        // Still decoding: the map shows, and repaints what another window uncovers.
        QWidget cover;
        cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setGeometry(QRect(origin, QSize(300, 200)));
        cover.setPalette(QPalette(QColor(255, 0, 255)));
        cover.setAutoFillBackground(true);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), qRgb(255, 0, 255));
        cover.hide();
        QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), map);
        xdotool({"click", "3"});
        // Both before the decoding ended: it still has the tile open.
        QVERIFY2(tileReadTo(viewer.processId()) >= 0, "the decoding ended before the repaint and the right-click");
        // The tile shows, and stays: the wheel turned after the right-click pans the tile.
        QTRY_VERIFY_WITH_TIMEOUT(pixelAt(origin + QPoint(100, 100)) != map, 60000);
        const QImage tile = visibleMap(origin);
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "5"});
        QTRY_VERIFY(movedBy(tile, visibleMap(origin), QPoint(0, 30)));
        QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
        viewer.kill();
        viewer.waitForFinished(5000);
    }
}

bool TestXWindow::startLongZoomViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QString *window,
                                      QPoint *origin)
{
    *window = startViewer(folder, viewer, title + "\r\nTotal,1\r\nsin,10000,-20000\r\n", QLatin1Char('^') + QLatin1String(title),
                          {QStringLiteral("vornex2")}, origin);
    QFile tile(folder.filePath(QStringLiteral("maps/20_17.jpg")));
    if (window->isEmpty() || !tile.open(QIODevice::WriteOnly) || tile.write(noiseTile()) != noiseTile().size())
        return false;
    tile.close();
    // The regions around it too, wherever a drag takes the map.
    for (int column = 19; column <= 22; ++column)
        for (int row = 16; row <= 18; ++row)
            QFile::link(tile.fileName(), folder.filePath(QStringLiteral("maps/%1_%2.jpg").arg(column).arg(row)));
    xdotool({"windowfocus", "--sync", *window});
    return QTest::qWaitFor([&] { return isRedAt(*origin + QPoint(384 - 3, 256)); });
}

void TestXWindow::giveUpAtOnce()
{
    // Escape during a long zoom: the window repaints what another window uncovers and applies
    // a key pressed after Escape, before the decoding gets to the tile's picture. Asked to
    // close during a zoom, the viewer ends with status 0 before the decoding gets further,
    // whatever the decoder is at. Nothing is printed for a zoom given up.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Give up", &window, &origin));
    const QString pid = QString::number(viewer.processId());
    // What the map shows at window (100, 100), before and after the key moves it.
    const QRgb mapBefore = pixelAt(origin + QPoint(100, 100)), mapAfter = pixelAt(origin + QPoint(110, 100));
    const qint64 before = ProcessMemory::residentKiB(pid);
    const bool peaks = ProcessMemory::resetPeak(pid);
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    // Once the decoder reads the tile, which it reads all of before it writes a row.
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(origin, QSize(300, 200)));
    cover.setPalette(QPalette(QColor(255, 0, 255)));
    cover.setAutoFillBackground(true);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), qRgb(255, 0, 255));
    QVERIFY2(tileReadTo(viewer.processId()) < noiseTile().size(), "the decoder read the tile through before Escape");
    xdotool({"key", "Escape"});
    // The map's horizontal bar has the keys: the marker moves 10 pixels left.
    xdotool({"key", "Right"});
    cover.hide();
    const auto showsMap = [&] {
        const QRgb shown = pixelAt(origin + QPoint(100, 100));
        return shown == mapBefore || shown == mapAfter;
    };
    QTRY_VERIFY(showsMap());
    QTRY_VERIFY(isRedAt(origin + QPoint(374 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    // The decoding given up lets go of the tile, never having got far into its picture.
    QTRY_COMPARE(tileReadTo(viewer.processId()), -1);
    if (peaks && before > 0) {
        const qint64 held = ProcessMemory::peakKiB(pid) - before;
        qInfo("the zoom given up held %lld MiB at its height", held / 1024);
        QVERIFY2(held < NoiseCutShortKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
    }

    // Asked to close during the next zoom: while the decoder reads the tile, and in its last
    // pass over the picture, once all of it is read. Up to its end the viewer never got far
    // into the picture.
    for (const bool lastPass : {false, true}) {
        if (lastPass)
            QVERIFY(startLongZoomViewer(folder, viewer, "Give up", &window, &origin));
        const QString id = QString::number(viewer.processId());
        const qint64 resident = ProcessMemory::residentKiB(id);
        const bool reset = ProcessMemory::resetPeak(id);
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "3"});
        if (lastPass)
            QTRY_VERIFY_WITH_TIMEOUT(tileReadTo(viewer.processId()) >= noiseTile().size(), 60000);
        else
            QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
        askToClose(window);
        qint64 held = 0;
        QTRY_VERIFY_WITH_TIMEOUT((held = std::max(held, ProcessMemory::peakKiB(id) - resident),
                                  viewer.state() == QProcess::NotRunning), 30000);
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        if (reset && resident > 0) {
            qInfo("%s: held %lld MiB at its height", lastPass ? "last pass" : "reading", held / 1024);
            QVERIFY2(held < NoiseCutShortKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
        }
        const QByteArray printed = viewer.readAllStandardError();
        QVERIFY2(!printed.contains("JPEG"), printed.constData());
    }
}

void TestXWindow::inputAfterEscape()
{
    // Escape and a right-click straight after it, as one: the right-click zooms again, every
    // time, as on an idle window. A key pressed during that zoom is dropped, and Escape gives
    // it up in turn; the last right-click's tile shows.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "After Escape", &window, &origin));
    const QRgb map = pixelAt(origin + QPoint(100, 100));
    pointerAt(origin + QPoint(384, 256));
    for (int round = 1; round <= 5; ++round) {
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
        // The key is dropped by the zoom the right-click started; on an idle map it would
        // move it. The wheel, turned once that zoom is given up, moves the map 30 pixels up
        // and no further: what came before it was not applied.
        xdotool({"key", "Escape", "click", "3", "key", "Right", "key", "Escape", "click", "5"});
        QTRY_VERIFY2(isRedAt(origin + QPoint(384 - 3, 256 - 30)),
                     qPrintable(QStringLiteral("round %1: the map moved otherwise").arg(round)));
        QVERIFY(!isRedAt(origin + QPoint(374 - 3, 256 - 30)));
        xdotool({"click", "4"});
        QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
        // The decodings given up let go of the tile.
        QTRY_COMPARE(tileReadTo(viewer.processId()), -1);
    }
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"key", "Escape", "click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(pixelAt(origin + QPoint(100, 100)) != map, 60000);
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    // Back on the map, which no key moved.
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
    const QByteArray printed = viewer.readAllStandardError();
    QVERIFY2(!printed.contains("JPEG"), printed.constData());
}

void TestXWindow::releaseDuringZoom()
{
    // The left button, held as a zoom begins, is let go while the tile decodes; the zoom is
    // then given up. On the horizontal bar's right arrow (a keyboard zoom): the map stops
    // scrolling. Dragging the map (a right-click zoom): the drag is over, and a drag with the
    // right button does not pan the map.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Release", &window, &origin));
    pointerAt(origin + QPoint(744, 504));
    xdotool({"mousedown", "1"});
    xdotool({"key", "Menu"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"mouseup", "1"});
    xdotool({"key", "Escape"});
    // The bar stepped the map left while the button was held; the wheel, turned after the
    // release and Escape, moves it 30 up. From then on, for longer than a bar waits before
    // it steps again, and until the wheel turned back has moved it down, the map stays.
    pointerAt(origin + QPoint(400, 300));
    xdotool({"click", "5"});
    QPoint marker;
    QTRY_COMPARE((marker = markerIn(visibleMap(origin))).y(), 256 - 30);
    QVERIFY(marker.x() < 384);
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1000)
        QVERIFY2(markerIn(visibleMap(origin)) == marker, "the map scrolled on after the button was let go");
    xdotool({"click", "4"});
    QTRY_VERIFY2(markerIn(visibleMap(origin)) == marker + QPoint(0, 30), "the map scrolled on after the button was let go");

    // The drag moves the map 20 left and 10 up; the right-click zooms.
    const QImage stepped = visibleMap(origin);
    xdotool({"mousedown", "1"});
    pointerAt(origin + QPoint(390, 295));
    pointerAt(origin + QPoint(380, 290));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"mouseup", "1"});
    xdotool({"key", "Escape"});
    xdotool({"mousedown", "3"});
    pointerAt(origin + QPoint(350, 260));
    pointerAt(origin + QPoint(320, 230));
    // Right, after the right-button drag: the map 10 further left, and no more.
    xdotool({"key", "Right"});
    QTRY_VERIFY2(movedBy(stepped, visibleMap(origin), QPoint(30, 10)), "a right-button drag panned the map");
    viewer.kill();
    viewer.waitForFinished(5000);
    xdotool({"mouseup", "3"});
}

namespace {

// What `viewer` printed on standard error, but for Qt's note on a test machine's missing
// XDG_RUNTIME_DIR.
QByteArray printedBy(QProcess &viewer)
{
    QByteArrayList lines = viewer.readAllStandardError().split('\n');
    lines.removeIf([](const QByteArray &line) { return line.isEmpty() || line.startsWith("QStandardPaths: XDG_RUNTIME_DIR"); });
    return lines.join('\n');
}

// Stands in for a desktop's clipboard manager: owns CLIPBOARD_MANAGER on a connection of its
// own and notes what a program ending asks it to save (SAVE_TARGETS), answering at once.
class ClipboardManager {
public:
    ClipboardManager()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ~ClipboardManager() { xcb_disconnect(m_connection); }

    bool ownsManager() { return owner("CLIPBOARD_MANAGER") == m_window; }
    bool clipboardOwned() { return owner("CLIPBOARD") != XCB_NONE; }
    // Whether a program asked to have its clipboard saved, since the last call.
    bool askedToSave()
    {
        bool asked = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
                if (request->target == atom("SAVE_TARGETS")) {
                    asked = true;
                    xcb_selection_notify_event_t saved{};
                    saved.response_type = XCB_SELECTION_NOTIFY;
                    saved.time = request->time;
                    saved.requestor = request->requestor;
                    saved.selection = request->selection;
                    saved.target = request->target;
                    saved.property = request->property;
                    xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char *>(&saved));
                    xcb_flush(m_connection);
                }
            }
            free(event);
        }
        return asked;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    xcb_window_t owner(const char *selection)
    {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
        const xcb_window_t value = reply ? reply->owner : xcb_window_t(XCB_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

} // namespace

void TestXWindow::closeDuringZoomKeepsClipboard()
{
    // A view copied with Ctrl+C outlives the viewer: closed while idle, or during a zoom, the
    // viewer hands its clipboard to the desktop's clipboard manager and ends normally.
    for (const bool zooming : {false, true}) {
        ClipboardManager manager;
        QVERIFY(manager.ownsManager());
        QTemporaryDir folder;
        QProcess viewer;
        QString window;
        QPoint origin;
        QVERIFY(startLongZoomViewer(folder, viewer, "Clipboard", &window, &origin));
        xdotool({"key", "ctrl+c"});
        QTRY_VERIFY(manager.clipboardOwned());
        if (zooming) {
            pointerAt(origin + QPoint(384, 256));
            xdotool({"click", "3"});
            QTRY_VERIFY(tileReadTo(viewer.processId()) >= 0);
        }
        askToClose(window);
        bool asked = false;
        QTRY_VERIFY_WITH_TIMEOUT((asked = asked || manager.askedToSave()) || viewer.state() == QProcess::NotRunning, 20000);
        asked = asked || manager.askedToSave();
        QVERIFY2(asked, zooming ? "closed during a zoom, it ended without handing its clipboard over"
                                : "closed, it ended without handing its clipboard over");
        QVERIFY(viewer.waitForFinished(20000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        const QByteArray printed = printedBy(viewer);
        QVERIFY2(printed.isEmpty(), printed.constData());
    }
}

void TestXWindow::closeWithARightClick_data()
{
    QTest::addColumn<bool>("zooming");   // a long zoom waits for its tile as the two come
    QTest::newRow("idle") << false;
    QTest::newRow("during a zoom") << true;
}

void TestXWindow::closeWithARightClick()
{
    // Asked to close by the window manager with a right-click on the map in the same X flush:
    // the viewer ends with status 0 having decoded no tile for its closed window; at its
    // height it held less than the tile's coefficients.
    QFETCH(bool, zooming);
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Close click", &window, &origin));
    const QString pid = QString::number(viewer.processId());
    pointerAt(origin + QPoint(384, 256));
    const qint64 before = ProcessMemory::residentKiB(pid);
    const bool peaks = ProcessMemory::resetPeak(pid);
    if (zooming) {
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    }
    // Sent while the viewer is stopped, so that it reads the two in one go, however busy the
    // machine.
    QCOMPARE(::kill(pid_t(viewer.processId()), SIGSTOP), 0);
    askToClose(window, true);
    QElapsedTimer sinceClose;
    sinceClose.start();
    QCOMPARE(::kill(pid_t(viewer.processId()), SIGCONT), 0);
    qint64 held = 0;
    QTRY_VERIFY_WITH_TIMEOUT((held = std::max(held, ProcessMemory::peakKiB(pid) - before),
                              viewer.state() == QProcess::NotRunning), 30000);
    const qint64 ended = sinceClose.elapsed();
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    qInfo("ended %lld ms after the close request, holding %lld MiB more at its height", ended, held / 1024);
    if (peaks && before > 0)
        QVERIFY2(held < NoiseCoefficientsKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
}

void TestXWindow::givenUpPngSaysNothing()
{
    // A PNG named as a tile, given up with Escape while it decodes, then the viewer closed:
    // nothing is printed, and the viewer ends with status 0.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Png tile\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Png tile"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QImage picture(8192, 4096, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x + y) % 239);
    }
    QImageWriter png(folder.filePath(QStringLiteral("maps/20_17.jpg")), "png");
    png.setCompression(1);
    QVERIFY(png.write(picture));
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"key", "Escape"});
    // Back on the map: a key moves it.
    xdotool({"key", "Right"});
    QTRY_VERIFY_WITH_TIMEOUT(isRedAt(origin + QPoint(374 - 3, 256)), 20000);
    askToClose(window);
    QVERIFY(viewer.waitForFinished(30000));
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    const QByteArray printed = printedBy(viewer);
    QVERIFY2(printed.isEmpty(), printed.constData());
}

namespace {

// A viewer's settings file in `folder`.
void writeSettings(QTemporaryDir &folder, const QByteArray &settings)
{
    QFile file(folder.filePath(QStringLiteral("spawnmap.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settings);
}

// Rewrites graph.txt in `folder`, as the browser does before a launch.
void writeGraph(QTemporaryDir &folder, const QByteArray &graph)
{
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(graph);
}

QString windowName(const QString &window)
{
    return xdotool({"getwindowname", window});
}

// The first visible window whose title matches `pattern`, once there is one; empty if none
// comes. Asked again and again, as a window going away meanwhile fails one asking.
QString awaitWindow(const QString &pattern)
{
    QString found;
    [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return !(found = windowsNamed(pattern).value(0)).isEmpty(); }, 30000);
    return found;
}

// Presses Enter in box `box` until it closes; false if it stays. Keys that come before the
// viewer has heard that the box has the focus go to the window it blocks, and are lost.
bool closeBox(const QString &box)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});
        if (QTest::qWaitFor([&] { return !windowsNamed(QStringLiteral("^spawnmap$")).contains(box); }, 10000))
            return true;
    }
    return false;
}

constexpr char OneWindow[] = "[Viewer]\r\nOneWindow=true\r\n";
constexpr char SecondSpawn[] = "Second spawn\r\nTotal,1\r\nsin,11000,-19000\r\nComentario,Segundo aviso\r\n";
const QString SecondTitle = QStringLiteral("Second spawn   ( Total = 1 )");

} // namespace

int TestXWindow::launchToEnd(QTemporaryDir &folder, QByteArray *printed)
{
    QProcess launch;
    launch.setWorkingDirectory(folder.path());
    launch.start(folder.filePath(QStringLiteral("spawnmap")), {QStringLiteral("vornex2")});
    if (!launch.waitForFinished(30000) || launch.exitStatus() != QProcess::NormalExit)
        return -1;
    if (printed)
        *printed = printedBy(launch);
    return launch.exitCode();
}

void TestXWindow::oneWindowTakesTheNextSpawn()
{
    // With one window chosen, a second launch after the browser rewrote graph.txt ends with
    // status 0, printing nothing, and the first window, zoomed into a tile and panned, shows
    // the new spawn pixel for pixel as a fresh start-up of it does.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "First spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^First spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    xdotool({"key", "Right"});
    QTRY_VERIFY(isRedAt(origin + QPoint(303 - 3, 401)));

    writeGraph(folder, SecondSpawn);
    QByteArray printed;
    QCOMPARE(launchToEnd(folder, &printed), 0);
    QVERIFY2(printed.isEmpty(), printed.constData());
    QTRY_COMPARE(windowName(window), SecondTitle);
    QCOMPARE(windowsNamed(QStringLiteral("^Second spawn")), QStringList{window});
    QImage handedOver;
    QTRY_VERIFY(!isRedAt(origin + QPoint(303 - 3, 401)) && (handedOver = innerArea(origin), true));
    // The keys pan the map again, from its bar.
    xdotool({"key", "Right"});
    QTRY_VERIFY(innerArea(origin) != handedOver);
    xdotool({"key", "Left"});
    QTRY_COMPARE(innerArea(origin), handedOver);
    first.kill();
    first.waitForFinished(5000);

    QTemporaryDir freshFolder;
    QProcess fresh;
    QPoint freshOrigin;
    QVERIFY(!startViewer(freshFolder, fresh, SecondSpawn, QStringLiteral("^Second spawn"), {QStringLiteral("vornex2")},
                         &freshOrigin).isEmpty());
    QTRY_COMPARE(innerArea(freshOrigin), handedOver);
    fresh.kill();
    fresh.waitForFinished(5000);
}

void TestXWindow::oneWindowKeepsItsSpawnOnABadFile()
{
    // A graph.txt that start-up refuses: the running viewer reports it in its box, as
    // start-up words it, and keeps its spawn. A launch while that box is open does not wait for
    // it; its spawn shows once the box is closed.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "Kept spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Kept spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QImage before = innerArea(origin);

    writeGraph(folder, "Bad spawn\r\nsin,10000,x\r\n");
    QCOMPARE(launchToEnd(folder), 0);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY2((printed += first.readAllStandardError())
                     .contains("spawnmap: Type mismatch: graph.txt line 2, field 2 \"x\" is not a number"),
                 printed.constData());
    // Outside the box, the window is as it was.
    QImage now = innerArea(origin);
    QImage was = before;
    const QRect boxArea = xscreen::windowGeometry(box).translated(-origin).adjusted(-8, -40, 8, 8);
    for (QImage *picture : {&now, &was})
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                if (boxArea.contains(x, y))
                    picture->setPixel(x, y, 0);
    QCOMPARE(now, was);
    QCOMPARE(windowName(window), QStringLiteral("Kept spawn   ( Total = 1 )"));

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QCOMPARE(windowName(window), QStringLiteral("Kept spawn   ( Total = 1 )"));
    QVERIFY(closeBox(box));
    QTRY_COMPARE(windowName(window), SecondTitle);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

void TestXWindow::oneWindowReplacesStartupsErrorBox()
{
    // The first viewer stopped at start-up on a bad graph.txt, its box open: a launch neither
    // waits for it nor opens a window of its own. The box closes and the one viewer reads the
    // new file: another bad one is reported in the one box, a good one shows in the one window.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    const QString box = startViewer(folder, first, "Bad spawn\r\nsin,10000,x\r\n", QStringLiteral("^spawnmap$"),
                                    {QStringLiteral("vornex2")});
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY((printed += first.readAllStandardError()).contains("field 2 \"x\" is not a number"));

    writeGraph(folder, "Worse spawn\r\nsin,y,1\r\n");
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_VERIFY((printed += first.readAllStandardError()).contains("field 1 \"y\" is not a number"));
    QTRY_COMPARE(windowsNamed(QStringLiteral("^spawnmap$")).size(), 1);

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    const QString window = awaitWindow(QStringLiteral("^Second spawn"));
    QVERIFY(!window.isEmpty());
    QCOMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(windowsNamed(QStringLiteral("^spawnmap$")).isEmpty());
    QCOMPARE(first.state(), QProcess::Running);
    // Later launches come to it too.
    QCOMPARE(launchToEnd(folder), 0);
    QCOMPARE(windowsNamed(QStringLiteral("^Second spawn")), QStringList{window});
    first.kill();
    first.waitForFinished(5000);
}

void TestXWindow::oneWindowComesToTheDesktopInUse()
{
    // With the viewer left on another virtual desktop, a launch's spawn shows on the desktop
    // the user is on, in the active window, as a fresh start-up's would.
    if (qEnvironmentVariable("SPAWNMAP_TEST_WM") != u"openbox")
        QSKIP("Needs a window manager with virtual desktops: ctest runs it as tst_xwindow_desktops");
    QProcess manager;
    manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(manager.waitForStarted());
    const auto stopManager = qScopeGuard([&] {
        manager.kill();
        manager.waitForFinished(5000);
    });
    // Openbox's own configuration has four.
    QTRY_VERIFY(xdotool({"get_num_desktops"}).trimmed().toInt() >= 2);

    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    const QString window = startViewer(folder, first, "First spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^First spawn"), {QStringLiteral("vornex2")});
    QVERIFY(!window.isEmpty());
    const auto stopViewer = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });
    xdotool({"set_desktop_for_window", window, "1"});
    xdotool({"set_desktop", "0"});
    QTRY_VERIFY(!windowsNamed(QStringLiteral("^First spawn")).contains(window));
    QCOMPARE(xdotool({"get_desktop"}).trimmed(), QStringLiteral("0"));

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(windowsNamed(QStringLiteral("^Second spawn")).contains(window));
    QTRY_COMPARE(xdotool({"get_desktop_for_window", window}).trimmed(), QStringLiteral("0"));
    QCOMPARE(xdotool({"get_desktop"}).trimmed(), QStringLiteral("0"));
    QTRY_COMPARE(xdotool({"getactivewindow"}).trimmed(), window);
}

void TestXWindow::oneWindowGivesUpAZoom()
{
    // A launch during a zoom that takes seconds: the zoom is given up, its decoding let go of,
    // and the new spawn shows on the map.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, first, "Zooming spawn", &window, &origin));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(first.processId()) >= 0);
    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(tileReadTo(first.processId()) < 0);
    // Centred on the new point: the map shows its marker at the view's centre.
    QTRY_VERIFY((markerIn(visibleMap(origin)) - QPoint(384, 256)).manhattanLength() <= 2);
    first.kill();
    first.waitForFinished(5000);
}

void TestXWindow::oneWindowClosesMenusAndTooltips()
{
    // A launch while the comment box's menu is open, then while the map's tooltip shows: the
    // new spawn shows in the window, and the menu and the tooltip are gone with the old one.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "Menu spawn\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Menu spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The viewer's windows on the screen but its own: its menu, its tooltip.
    const auto others = [&] {
        QStringList shown = xdotool({"search", "--onlyvisible", "--pid", QString::number(first.processId())})
                                .split(u'\n', Qt::SkipEmptyParts);
        shown.removeAll(window);
        return shown.size();
    };
    for (const bool menu : {true, false}) {
        if (menu) {
            pointerAt(origin + QPoint(8 + 20, 8 + 9));
            xdotool({"click", "3"});
        } else {
            // Held still over the map.
            pointerAt(origin + QPoint(400, 300));
        }
        QTRY_COMPARE(others(), 1);
        const QByteArray title = menu ? "Menu gone" : "Tooltip gone";
        writeGraph(folder, title + "\r\nsin,11000,-19000\r\nComentario,otro\r\n");
        QCOMPARE(launchToEnd(folder), 0);
        QTRY_COMPARE(windowName(window), QString::fromLatin1(title));
        QTRY_COMPARE(others(), 0);
    }
    first.kill();
    first.waitForFinished(5000);
}

bool TestXWindow::layOutKilled(QTemporaryDir &folder, const QByteArray &title)
{
    writeSettings(folder, OneWindow);
    QProcess killed;
    const QString pattern = QLatin1Char('^') + QLatin1String(title);
    if (startViewer(folder, killed, title + "\r\nTotal,1\r\nsin,10000,-20000\r\n", pattern).isEmpty())
        return false;
    killed.kill();
    return killed.waitForFinished(5000) && QTest::qWaitFor([&] { return windowsNamed(pattern).isEmpty(); });
}

void TestXWindow::oneWindowForLaunchesAtOnce()
{
    // Two launches at the same instant and no viewer running: one window; the other launch
    // ends with status 0.
    QTemporaryDir folder;
    QVERIFY(layOutKilled(folder, "Both at once"));

    QProcess launches[2];
    for (QProcess &launch : launches) {
        launch.setWorkingDirectory(folder.path());
        launch.start(folder.filePath(QStringLiteral("spawnmap")), {QStringLiteral("vornex2")});
    }
    for (QProcess &launch : launches)
        QVERIFY(launch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(launches[0].state() == QProcess::NotRunning || launches[1].state() == QProcess::NotRunning, 30000);
    QProcess &ended = launches[0].state() == QProcess::NotRunning ? launches[0] : launches[1];
    QProcess &viewer = &ended == &launches[0] ? launches[1] : launches[0];
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QTRY_COMPARE(windowsNamed(QStringLiteral("^Both at once")).size(), 1);
    QCOMPARE(viewer.state(), QProcess::Running);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::oneWindowAfterAKilledViewer()
{
    // A viewer killed leaves its socket behind: the next launch starts a window of its own all
    // the same, and takes the launches after it.
    QTemporaryDir folder;
    QVERIFY(layOutKilled(folder, "Killed spawn"));

    writeGraph(folder, "Next spawn\r\nsin,10000,-20000\r\n");
    QProcess next;
    next.setWorkingDirectory(folder.path());
    next.start(folder.filePath(QStringLiteral("spawnmap")), {QStringLiteral("vornex2")});
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Next spawn"}).section(u'\n', 0, 0);
    QVERIFY(!window.isEmpty());
    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    next.kill();
    next.waitForFinished(5000);
}

void TestXWindow::windowsOfTheirOwn_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("twoFolders");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no settings file") << QByteArray() << false << QStringList{"vornex2"};
    QTest::newRow("another value, an unknown line") << QByteArray("[Viewer]\r\nOneWindow=yes\r\nZoom=2\r\n[Other\r\n") << false
                                                    << QStringList{"vornex2"};
    QTest::newRow("not the browser's launch") << QByteArray(OneWindow) << false << QStringList{};
    QTest::newRow("two program folders") << QByteArray(OneWindow) << true << QStringList{"vornex2"};
}

void TestXWindow::windowsOfTheirOwn()
{
    // Each of these launches keeps what it shows for itself: its own window, or the launch
    // message and status 2.
    QFETCH(QByteArray, settings);
    QFETCH(bool, twoFolders);
    QFETCH(QStringList, arguments);
    QTemporaryDir folders[2];
    for (QTemporaryDir &folder : folders)
        if (!settings.isEmpty())
            writeSettings(folder, settings);
    QProcess first, second;
    QVERIFY(!startViewer(folders[0], first, "Own window\r\nsin,10000,-20000\r\n", QStringLiteral("^Own window"),
                         {QStringLiteral("vornex2")}).isEmpty());
    const QString expected = arguments.isEmpty() ? QStringLiteral("^spawnmap$") : QStringLiteral("^Own window");
    QTemporaryDir &secondFolder = folders[twoFolders ? 1 : 0];
    QVERIFY(!startViewer(secondFolder, second, "Own window\r\nsin,10000,-20000\r\n", expected, arguments).isEmpty());
    if (arguments.isEmpty()) {
        xdotool({"windowfocus", "--sync", windowsNamed(expected).value(0)});
        xdotool({"key", "Return"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 2);
    } else {
        QTRY_COMPARE(windowsNamed(expected).size(), 2);
    }
    QCOMPARE(first.state(), QProcess::Running);
    for (QProcess *viewer : {&first, &second}) {
        viewer->kill();
        viewer->waitForFinished(5000);
    }
}

void TestXWindow::saveWithDialog(const QString &window, const QString &path)
{
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "ctrl+s"});
    const QString dialog = awaitWindow(QStringLiteral("^Save picture$"));
    QVERIFY(!dialog.isEmpty());
    // The path is pasted whole: typed, the file name field's completion list would open midway
    // and take the keys after it. Keys that come before the viewer has heard that the dialog
    // has the focus go to its window, which the dialog blocks, and are lost: then again.
    if (!path.isEmpty())
        QGuiApplication::clipboard()->setText(path);
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        xdotool({"windowfocus", "--sync", dialog});
        if (!path.isEmpty()) {
            xdotool({"key", "ctrl+a"});
            xdotool({"key", "ctrl+v"});
        }
        xdotool({"key", "Return"});
        closed = QTest::qWaitFor([] { return windowsNamed(QStringLiteral("^Save picture$")).isEmpty(); }, 10000);
    }
    if (!closed)
        xscreen::grab(xscreen::windowGeometry(dialog)).save(QStringLiteral("save-dialog.png"));
    QVERIFY2(closed, "the save dialog stayed open: save-dialog.png shows it");
}

void TestXWindow::saveWritesWhatTheExporterWrites()
{
    // Ctrl+S on the map, then on a tile: the file is the one spawnmap-export writes, byte for
    // byte, whatever part of the picture shows. The dialog offers the spawn's title in the
    // pictures folder, then the folder chosen last. Qt's save dialog keeps its history in the
    // home folder's settings: a home of the test's.
    QTemporaryDir folder, home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Save test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Save test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QTemporaryDir pictures;
    const auto exported = [&](const QStringList &options) {
        QProcess exporter;
        const QString out = pictures.filePath(QStringLiteral("exported.png"));
        exporter.start(QStringLiteral(EXPORTER_PATH), QStringList{"--graph", folder.filePath("graph.txt"), "-o", out} + options);
        exporter.waitForFinished(60000);
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto saved = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QByteArray map = exported({});
    QVERIFY(!map.isEmpty());
    saveWithDialog(window, QString());
    const QString offered = QDir(home.path()).filePath(QStringLiteral("Pictures/Save test.png"));
    QTRY_VERIFY(QFile::exists(offered));
    QCOMPARE(saved(offered), map);
    saveWithDialog(window, pictures.filePath(QStringLiteral("saved map.png")));
    QTRY_VERIFY(QFile::exists(pictures.filePath(QStringLiteral("saved map.png"))));
    QCOMPARE(saved(pictures.filePath(QStringLiteral("saved map.png"))), map);

    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    xdotool({"key", "Down"});
    // The dialog opens in the folder chosen last: a name alone lands there.
    saveWithDialog(window, QStringLiteral("saved tile"));
    QTRY_VERIFY(QFile::exists(pictures.filePath(QStringLiteral("saved tile.png"))));
    const QByteArray tile = exported({"--tile", "20_17", "--maps", folder.filePath("maps")});
    QVERIFY(!tile.isEmpty());
    QCOMPARE(saved(pictures.filePath(QStringLiteral("saved tile.png"))), tile);
    const QByteArray printed = printedBy(viewer);
    QVERIFY2(printed.isEmpty(), printed.constData());
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::saveIntoAFolderThatRefuses()
{
    // A folder that cannot be written: the error box names the file, no file is left, and the
    // viewer goes on.
    QTemporaryDir locked;
    QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = [&] {
        QFile probe(locked.filePath(QStringLiteral("probe")));
        const bool written = probe.open(QIODevice::WriteOnly);
        probe.remove();
        return written;
    };
    // Whoever may write anywhere is kept out by the folder's immutable attribute.
    bool immutable = false;
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {"-i", locked.path()});
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (writable())
        immutable = QProcess::execute(QStringLiteral("chattr"), {"+i", locked.path()}) == 0;
    if (writable())
        QSKIP("no folder this user cannot write in: needs chattr on a file system that keeps its attributes");
    QTemporaryDir folder, home;
    QProcess viewer;
    // Qt's save dialog keeps its history in the home folder's settings: a home of the test's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    viewer.setProcessEnvironment(environment);
    const QString window = startViewer(folder, viewer, "Refused save\r\nsin,10000,-20000\r\n", QStringLiteral("^Refused save"));
    QVERIFY(!window.isEmpty());
    const QString refusing = locked.path();
    const QString path = QDir(refusing).filePath(QStringLiteral("refused.png"));
    saveWithDialog(window, path);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY((printed += viewer.readAllStandardError()).contains("cannot be written"));
    QVERIFY2(printed.contains(QFile::encodeName(path)), printed.constData());
    QVERIFY(closeBox(box));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(refusing).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).filter(u"refused").size(), 0);
    QCOMPARE(viewer.state(), QProcess::Running);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXWindow::saveInTheFormatTheNameAsks()
{
    // A name typed with .jpg or .bmp is written as JPEG or BMP, the BMP with the pixels of
    // what spawnmap-export writes; one with another extension is refused in a box, nothing
    // is written, and the viewer goes on.
    QTemporaryDir folder, home, pictures;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Format test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Format test"), {QStringLiteral("vornex2")}, &origin);
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(5000);
    });
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QProcess exporter;
    const QString exported = pictures.filePath(QStringLiteral("exported.png"));
    exporter.start(QStringLiteral(EXPORTER_PATH), {"--graph", folder.filePath("graph.txt"), "-o", exported});
    QVERIFY(exporter.waitForFinished(60000));
    const QImage map = QImage(exported).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!map.isNull());
    const auto formatOf = [](const QString &path) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.format();
    };

    const QString jpeg = pictures.filePath(QStringLiteral("mapa.jpg"));
    saveWithDialog(window, jpeg);
    QTRY_VERIFY(QFile::exists(jpeg));
    QCOMPARE(formatOf(jpeg), QByteArray("jpeg"));
    QCOMPARE(QImage(jpeg).size(), map.size());
    const QString bmp = pictures.filePath(QStringLiteral("mapa.bmp"));
    saveWithDialog(window, bmp);
    QTRY_VERIFY(QFile::exists(bmp));
    QCOMPARE(formatOf(bmp), QByteArray("bmp"));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB32), map);

    const QString gif = pictures.filePath(QStringLiteral("mapa.gif"));
    saveWithDialog(window, gif);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    const QByteArray refusal = QStringLiteral("spawnmap: File access error: %1 cannot be written: pictures are saved as "
                                              ".png, .jpg, .jpeg or .bmp, and the name ends in none of these\n")
                                   .arg(gif)
                                   .toLocal8Bit();
    QTRY_COMPARE(printed += viewer.readAllStandardError(), refusal);
    QVERIFY(closeBox(box));
    QStringList written = QDir(pictures.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    written.sort();
    QCOMPARE(written, (QStringList{"exported.png", "mapa.bmp", "mapa.jpg"}));
    QCOMPARE(viewer.state(), QProcess::Running);
}

void TestXWindow::returnLetsTheTileGo()
{
    // A tile's picture is kept while it shows: back on the map, the viewer gives its memory
    // back to the system (an 8192-pixel square tile holds 256 MiB), without a zoom or a
    // hand-over after it.
    constexpr int Side = 8192;
    constexpr qint64 PictureKiB = qint64(Side) * Side * 4 / 1024;
    QTemporaryDir folder;
    QProcess viewer;
    // In the sanitizer build, memory freed goes back to the system at once, not into quarantine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Memory test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Memory test"), {QStringLiteral("vornex2")}, &origin);
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(5000);
    });
    QVERIFY(!window.isEmpty());
    {
        QImage tile(Side, Side, QImage::Format_RGB32);
        tile.fill(QColor(90, 90, 90));
        QVERIFY(tile.save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 90));
    }
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QString pid = QString::number(viewer.processId());
    const qint64 onMap = ProcessMemory::residentKiB(pid);
    QVERIFY(onMap > 0);
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    // The tile shows: grey where the map was.
    QTRY_VERIFY_WITH_TIMEOUT(!isRedAt(origin + QPoint(384 - 3, 256)) && qAbs(qRed(pixelAt(origin + QPoint(300, 300))) - 90) <= 3,
                             60000);
    const qint64 onTile = ProcessMemory::residentKiB(pid);
    QVERIFY2(onTile - onMap > PictureKiB * 3 / 4, qPrintable(QStringLiteral("%1 KiB on the map, %2 KiB on the tile").arg(onMap).arg(onTile)));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    qint64 back = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((back = ProcessMemory::residentKiB(pid)) - onMap < PictureKiB / 4,
                              qPrintable(QStringLiteral("%1 KiB on the map, %2 KiB after the return").arg(onMap).arg(back)), 10000);
    qInfo("resident: %lld KiB on the map, %lld KiB on the tile, %lld KiB after the return", onMap, onTile, back);
    // Nor is the tile's file held.
    QCOMPARE(tileReadTo(viewer.processId()), -1);
    QCOMPARE(viewer.state(), QProcess::Running);
}

void TestXWindow::cleanupTestCase()
{
    if (m_viewer.state() != QProcess::NotRunning) {
        m_viewer.kill();
        m_viewer.waitForFinished(5000);
    }
}

QTEST_MAIN(TestXWindow)
#include "tst_xwindow.moc"
