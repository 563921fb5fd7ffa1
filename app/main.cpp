#include "form1.h"
#include "view/platform.h"
#include "reporter.h"
#include "view/startup.h"
#include "toolhooks.h"
#include "view/worldmap.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The map is decoded while Qt, the window and its controls are set up; start-up takes it.
    WorldMapDecoding worldMap;
    // The browser's "vornex2" is checked against the command line as it came. Qt is given
    // the program name alone, so that no option of its own (-platform, -display, -reverse ...)
    // acts before that check or at all; tests choose the platform through the environment.
    const QStringList launchArgs = launchArguments(argc, argv);
    prepareViewerPlatform();
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("spawnmap"));
    MessageBoxReporter reporter;
    Form1 form(launchArgs, spawnFileBesideProgram(), reporter);
    reporter.setParent(&form);
    if (const int status = form.Form_Load([&] { return worldMap.take(); }))
        return status;
    QObject::connect(&form, &Form1::stopped, &app, &QCoreApplication::exit);
    installToolHooks(form);
    form.show();
    return app.exec();
}
