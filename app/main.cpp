#include "form1.h"
#include "launch/launchhandover.h"
#include "platform/platform.h"
#include "reporter.h"
#include "view/startup.h"
#include "toolhooks.h"
#include "decode/worldmap.h"

#include <QApplication>

#include <cstdlib>
#include <optional>

int main(int argc, char *argv[])
{
    // The browser's "vornex2" is checked against the command line as it came. Qt is given
    // the program name alone, so that no option of its own (-platform, -display, -reverse ...)
    // acts before that check or at all; tests choose the platform through the environment.
    const QStringList launchArgs = launchArguments(argc, argv);
    // The map is decoded while Qt, the window and its controls are set up; start-up takes it.
    WorldMapDecoding worldMap;
    prepareViewerPlatform();
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("spawnmap"));
    // With one window chosen, a launch from the browser may only hand its spawn over. It then
    // ends at once: nothing of it is written or shown, and the map's decoding need not finish.
    std::optional<LaunchHandOver> handOver;
    if (startedByBrowser(launchArgs) && oneWindowChosen(QCoreApplication::applicationDirPath())) {
        handOver.emplace(QCoreApplication::applicationDirPath());
        if (handOver->claim() == LaunchClaim::HandedOver)
            std::_Exit(0);
    }
    MessageBoxReporter reporter;
    Form1 form(launchArgs, spawnFileBesideProgram(), reporter);
    reporter.setParent(&form);
    // Launches are taken from the start: one during start-up's error box replaces it.
    const auto takeLaunches = [&] {
        if (handOver)
            handOver->setAccepting([&form] { return form.takesSpawns(); });
    };
    if (handOver)
        QObject::connect(&*handOver, &LaunchHandOver::spawnHandedOver, &form, &Form1::takeHandedOverSpawn);
    takeLaunches();
    if (const int status = form.Form_Load([&] { return worldMap.take(); }))
        return status;
    QObject::connect(&form, &Form1::stopped, &app, &QCoreApplication::exit);
    installToolHooks(form);
    form.show();
    // Those that waited while start-up went on are answered now.
    takeLaunches();
    return app.exec();
}
