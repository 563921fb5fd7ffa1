#include "form1.h"
#include "picturepane.h"
#include "platform.h"
#include "programicon.h"
#include "reporter.h"
#include "spawn/spawnerror.h"
#include "worldmap.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the program as soon as its first frame is on the screen, for the benchmark that
// compares the viewer's start with a plain program's (SPAWNMAP_QUIT_ON_FIRST_PAINT).
class QuitOnFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painting) {
            m_painting = true;
            // The window's widgets paint together and the frame is flushed after them; the
            // timer runs once that is done. The program ends there and then, as the plain
            // program it is compared with does, so neither pays for tearing down.
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painting = false;
};

} // namespace

int main(int argc, char *argv[])
{
    // The map is decoded while Qt, the window and its controls are set up; it is taken, and
    // its errors reported, where the viewer always needed it: before start-up runs.
    WorldMapDecoding worldMapDecoding;
    // The browser's "vornex2" is checked against the command line as it came. Qt is given
    // the program name alone, so that no option of its own (-platform, -display, -reverse ...)
    // acts before that check or at all; tests choose the platform through the environment.
    const QStringList launchArgs = launchArguments(argc, argv);
    prepareViewerPlatform();
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("spawnmap"));
    worldMapDecoding.applicationReady();
    MessageBoxReporter reporter;
    const QString graphPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("graph.txt"));
    // The window is built while the map is still being decoded; its map pane gets the map
    // once it is there.
    Form1 form(launchArgs, graphPath, reporter, QImage());
    // Every window of the program, the launch and error boxes included, carries its icon;
    // none is shown before this.
    QApplication::setWindowIcon(programIcon());
    // The spawn is read while the map may still be decoding; what it meets is reported only
    // once the map is there, after the map's own error if it has one.
    form.readSpawn();
    try {
        form.Picture1->setPicture(worldMapDecoding.take());
    } catch (const SpawnError &error) {
        reporter.error(error.report());
        return 1;
    }
    reporter.setParent(&form);
    if (const int status = form.showSpawn())
        return status;
    QObject::connect(&form, &Form1::stopped, &app, &QCoreApplication::exit);

    QuitOnFirstPaint quitOnFirstPaint;
    if (!qEnvironmentVariableIsEmpty("SPAWNMAP_QUIT_ON_FIRST_PAINT"))
        app.installEventFilter(&quitOnFirstPaint);
    form.show();

    // For machines without a screen of their own (the demo under Xvfb): save what the
    // window shows and end.
    const QString screenshot = qEnvironmentVariable("SPAWNMAP_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1000, &form, [&] {
            QPixmap shot = form.screen()->grabWindow(form.winId());
            if (shot.isNull())
                shot = form.grab();
            const bool saved = shot.save(screenshot);
            const QString said = saved ? QStringLiteral("screenshot saved to ") : QStringLiteral("cannot save screenshot to ");
            writeText(saved ? stdout : stderr, said + QDir::toNativeSeparators(screenshot) + u'\n');
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
