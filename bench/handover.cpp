// spawnmap-handover-probe: with one window chosen, how long a launch from the browser takes to
// reach the running viewer. On an X display: a viewer is started in a folder of its own with
// OneWindow=true; then, run after run, graph.txt is rewritten and a second launch started. It
// prints, as medians over the runs, the time from the second launch's start to the first
// window taking the new spawn's caption (the window system's property change, watched on the
// X connection), the second process's own run time, and as the floor of that, the run of a
// program of the same build that starts and ends without Qt (spawnmap-export --version).
//
//   spawnmap-handover-probe [--runs=N]
#include "launch/launchhandover.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The captions a window takes, each with the moment it was heard of.
class CaptionWatch {
public:
    CaptionWatch(xcb_connection_t *connection, xcb_window_t window)
        : m_connection(connection)
        , m_window(window)
        , m_name(atom("_NET_WM_NAME"))
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { listen(); });
    }
    ~CaptionWatch()
    {
        // A property change of our own wakes the listening thread for the last time.
        m_stopping = true;
        const char nothing = 0;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("SPAWNMAP_PROBE_END"), XCB_ATOM_STRING,
                            8, 1, &nothing);
        xcb_flush(m_connection);
        m_thread.join();
    }

    // When the window took a caption that starts with `prefix`, after `since`; false when it
    // did not within ten seconds.
    bool waitFor(const QByteArray &prefix, Clock::time_point since, Clock::time_point &at)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto &[when, caption] : m_captions)
                if (when >= since && caption.startsWith(prefix)) {
                    at = when;
                    return true;
                }
            return false;
        });
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    void listen()
    {
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            const Clock::time_point when = Clock::now();
            const bool caption = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                                 && reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == m_name;
            std::free(event);
            if (m_stopping)
                return;
            if (!caption)
                continue;
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, m_window, m_name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            if (!reply)
                continue;
            const QByteArray text(static_cast<const char *>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
            std::free(reply);
            {
                const std::lock_guard lock(m_mutex);
                m_captions.emplace_back(when, text);
            }
            m_changed.notify_all();
        }
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_name;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<Clock::time_point, QByteArray>> m_captions;
    std::thread m_thread;
};

// Runs `program` to its end; its wall time in ms, or -1 if it failed.
double runToEnd(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return milliseconds(Clock::now() - start);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        if (argument.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, argument.mid(7).toInt());
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "spawnmap-handover-probe: needs an X display\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString viewerPath = folder.filePath(QStringLiteral("spawnmap"));
    if (!QFile::copy(QStringLiteral(VIEWER_PATH), viewerPath)
        || !writeFile(folder.filePath(QString::fromLatin1(SettingsFileName)), "[Viewer]\r\nOneWindow=true\r\n")
        || !writeFile(folder.filePath(QStringLiteral("graph.txt")), "Probe start\r\nTotal,1\r\nsin,10000,-20000\r\n")) {
        std::fprintf(stderr, "spawnmap-handover-probe: cannot lay out %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The socket goes into the probe's folder, and with it once the viewer is killed.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    QProcess viewer;
    viewer.setWorkingDirectory(folder.path());
    viewer.start(viewerPath, {QStringLiteral("vornex2")});
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Probe start"});
    search.waitForFinished(30000);
    const xcb_window_t window = xcb_window_t(search.readAllStandardOutput().trimmed().split('\n').value(0).toULong());
    if (!window) {
        std::fprintf(stderr, "spawnmap-handover-probe: the first viewer showed no window\n");
        return 1;
    }
    std::vector<double> shown, ran, floor;
    {
        CaptionWatch captions(connection, window);
        for (int run = 0; run < runs; ++run) {
            const QByteArray title = "Probe " + QByteArray::number(run);
            // A point that moves, so that every run centres the view anew.
            writeFile(folder.filePath(QStringLiteral("graph.txt")),
                      title + "\r\nTotal,1\r\nsin," + QByteArray::number(10000 + 500 * (run % 7)) + ",-20000\r\n");
            const Clock::time_point start = Clock::now();
            const double own = runToEnd(viewerPath, {QStringLiteral("vornex2")}, folder.path());
            Clock::time_point at;
            if (own < 0 || !captions.waitFor(title + ' ', start, at)) {
                std::fprintf(stderr, "spawnmap-handover-probe: run %d was not handed over\n", run);
                return 1;
            }
            ran.push_back(own);
            shown.push_back(milliseconds(at - start));
            floor.push_back(runToEnd(QStringLiteral(EXPORTER_PATH), {QStringLiteral("--version")}, folder.path()));
        }
    }
    viewer.kill();
    viewer.waitForFinished(5000);
    xcb_disconnect(connection);
    std::printf("one window, %d launches handed over (medians):\n", runs);
    std::printf("  second launch's start to the first window's new caption  %8.1f ms\n", median(shown));
    std::printf("  second launch's own run, start to end                     %8.1f ms\n", median(ran));
    std::printf("  floor: spawnmap-export --version, start to end            %8.1f ms\n", median(floor));
    std::printf("  ratio own run / floor                                     %8.2f\n", median(ran) / median(floor));
    return 0;
}
