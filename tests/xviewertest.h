#pragma once

// What the real-window tests share: the real viewer started in a real X window (under Xvfb),
// the real pointer moved with xdotool and the screen's pixels read, one viewer's folder laid
// out as the browser leaves it.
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
using xscreen::windowNamed;
using xscreen::windowsNamed;
using xscreen::xdotool;

namespace xwindowtest {

// A progressive noise tile, 8192 pixels square: seconds to decode, and all of it is read
// before the last pass writes a row. Made once.
inline const QByteArray &noiseTile()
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
inline qint64 tileReadTo(qint64 pid)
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
inline bool movedBy(const QImage &before, const QImage &after, QPoint shift)
{
    const QRect middle(100, 100, 500, 300);
    return after.copy(middle) == before.copy(middle.translated(shift));
}

// Where the emphasised marker's arms cross in `view`, a picture of the visible map; (-1, -1)
// where it shows no marker.
inline QPoint markerIn(const QImage &view)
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
using namespace xwindowtest;

class XViewerTest : public QObject {
    Q_OBJECT

private slots:
    // The first viewer, on the virtual screen, for the tests that use it.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

protected:
    // Properties of X window `window` as xprop prints them.
    QString xprop(const QString &window, const QStringList &properties);
    // A second viewer in a folder of its own with `graph` and tile 20_17 (1024 by 1024); its window's id,
    // found by `title` (a regular expression), and its inner area's screen position.
    QString startViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &graph, const QString &title,
                        const QStringList &arguments = {QStringLiteral("vornex2")}, QPoint *origin = nullptr);
    // startViewer() with the viewer's screen scaled by `scale`, as QT_SCALE_FACTOR scales it.
    QString startScaledViewer(double scale, QTemporaryDir &folder, QProcess &viewer, const QByteArray &graph,
                              const QString &title, QPoint *origin)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        viewer.setProcessEnvironment(environment);
        return startViewer(folder, viewer, graph, title, {QStringLiteral("vornex2")}, origin);
    }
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

inline void XViewerTest::initTestCase()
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
    const QString window = windowNamed("^Xvfb test");
    QVERIFY(!window.isEmpty());
    m_origin = xscreen::windowGeometry(window).topLeft();
}

inline void XViewerTest::cleanup()
{
    // A test that failed with a button held lets it go, so that the next one starts afresh.
    if (QTest::currentTestFailed())
        xdotool({"mouseup", "1", "mouseup", "3"});
}

inline QString XViewerTest::xprop(const QString &window, const QStringList &properties)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), QStringList{"-id", window} + properties);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline QString XViewerTest::startViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &graph, const QString &title,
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
    const QString window = windowNamed(title);
    if (origin)
        *origin = xscreen::windowGeometry(window).topLeft();
    return window;
}

inline bool XViewerTest::startCommentViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QPoint *origin)
{
    const QString window = startViewer(folder, viewer,
                                       title + "\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio\r\n",
                                       QLatin1Char('^') + QLatin1String(title), {QStringLiteral("vornex2")}, origin);
    if (window.isEmpty())
        return false;
    xdotool({"windowfocus", "--sync", window});
    return QTest::qWaitFor([&] { return isRedAt(*origin + QPoint(384 - 3, 256)); });
}

// Asks window `id` to close as a window manager does: WM_DELETE_WINDOW; with `rightClick`, the
// right button is pressed and let go where the pointer is in the same X flush, as a mouse
// would, and the X server has done both on return.
inline void askToClose(const QString &id, bool rightClick = false)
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

inline bool XViewerTest::startLongZoomViewer(QTemporaryDir &folder, QProcess &viewer, const QByteArray &title, QString *window,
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

namespace xwindowtest {

// What `viewer` printed on standard error, but for Qt's note on a test machine's missing
// XDG_RUNTIME_DIR.
inline QByteArray printedBy(QProcess &viewer)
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

namespace xwindowtest {

// A viewer's settings file in `folder`.
inline void writeSettings(QTemporaryDir &folder, const QByteArray &settings)
{
    QFile file(folder.filePath(QStringLiteral("spawnmap.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settings);
}

// Rewrites graph.txt in `folder`, as the browser does before a launch.
inline void writeGraph(QTemporaryDir &folder, const QByteArray &graph)
{
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(graph);
}

inline QString windowName(const QString &window)
{
    return xdotool({"getwindowname", window});
}

// The first visible window whose title matches `pattern`, once there is one; empty if none
// comes. Asked again and again, as a window going away meanwhile fails one asking.
inline QString awaitWindow(const QString &pattern)
{
    QString found;
    [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return !(found = windowsNamed(pattern).value(0)).isEmpty(); }, 30000);
    return found;
}

// Presses Enter in box `box` until it closes; false if it stays. Keys that come before the
// viewer has heard that the box has the focus go to the window it blocks, and are lost.
inline bool closeBox(const QString &box)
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
inline const QString SecondTitle = QStringLiteral("Second spawn   ( Total = 1 )");

} // namespace

inline int XViewerTest::launchToEnd(QTemporaryDir &folder, QByteArray *printed)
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

inline bool XViewerTest::layOutKilled(QTemporaryDir &folder, const QByteArray &title)
{
    writeSettings(folder, OneWindow);
    QProcess killed;
    const QString pattern = QLatin1Char('^') + QLatin1String(title);
    if (startViewer(folder, killed, title + "\r\nTotal,1\r\nsin,10000,-20000\r\n", pattern).isEmpty())
        return false;
    killed.kill();
    return killed.waitForFinished(5000) && QTest::qWaitFor([&] { return windowsNamed(pattern).isEmpty(); });
}

inline void XViewerTest::saveWithDialog(const QString &window, const QString &path)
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

inline void XViewerTest::cleanupTestCase()
{
    if (m_viewer.state() != QProcess::NotRunning) {
        m_viewer.kill();
        m_viewer.waitForFinished(5000);
    }
}
