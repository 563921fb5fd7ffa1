// spawnmap-export: writes the picture that the viewer draws for a spawn file as PNG.
#include "view/exporter.h"
#include "view/picturefile.h"
#include "platform/platform.h"
#include "spawn/spawnerror.h"
#include "view/startup.h"
#include "decode/worldmap.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Run from scripts and the browser's folder: it reports on standard error, never in a box.
    suppressErrorDialogs();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("spawnmap-export " SPAWNMAP_VERSION);
        return 0;
    }
    // It draws into pictures only: no display, no windowing. Qt is given the program name
    // alone, so that every option is the exporter's: one it does not know is named, not taken
    // by Qt.
    const QStringList arguments = programArguments(argc, argv);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QString error;
    bool help = false;
    const std::optional<ExportOptions> options = parseExportArguments(arguments, spawnFileBesideProgram(), error, help);
    if (help) {
        writeText(stdout, exportUsage());
        return 0;
    }
    if (!options) {
        writeText(stderr, QStringLiteral("spawnmap-export: ") + error + u'\n' + exportUsage());
        return 2;
    }
    try {
        const QImage picture = renderExport(*options, loadWorldMap(), error);
        if (picture.isNull()) {
            writeText(stderr, QStringLiteral("spawnmap-export: ") + error + u'\n');
            return 1;
        }
        writePngAtomically(picture, options->output, exportInputs(*options));
    } catch (const SpawnError &stop) {
        writeText(stderr, QStringLiteral("spawnmap-export: ") + stop.report() + u'\n');
        return 1;
    }
    return 0;
}
