#include "form1.h"
#include "reporter.h"
#include "worldmap.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("spawnmap"));
    MessageBoxReporter reporter;
    QImage worldMap;
    try {
        worldMap = loadWorldMap();
    } catch (const SpawnError &error) {
        reporter.error(error.report());
        return 1;
    }
    const QString graphPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("graph.txt"));
    Form1 form(QApplication::arguments().mid(1), graphPath, reporter, std::move(worldMap));
    reporter.setParent(&form);
    if (const int status = form.Form_Load())
        return status;
    QObject::connect(&form, &Form1::stopped, &app, &QCoreApplication::exit);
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
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "screenshot saved to" : "cannot save screenshot to",
                         qPrintable(screenshot));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
