#include "startviewer.h"

#include "form1.h"
#include "picturepane.h"
#include "programicon.h"
#include "reporter.h"
#include "spawn/spawnerror.h"
#include "worldmap.h"

#include <QApplication>
#include <QDir>

QString spawnFileBesideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("graph.txt"));
}

int startViewer(Form1 &form, WorldMapDecoding &map, Reporter &reporter)
{
    // Every window of the program, the launch and error boxes included, carries its icon;
    // none is shown before this.
    QApplication::setWindowIcon(programIcon());
    const Form1::SpawnReading spawn = form.readSpawn();
    try {
        form.Picture1->setPicture(map.take());
    } catch (const SpawnError &error) {
        reporter.error(error.report());
        return 1;
    }
    return form.showSpawn(spawn);
}
