#include "exporter.h"

#include "geometry/mapgeometry.h"
#include "spawn/spawnerror.h"
#include "spawnpicture.h"
#include "startup.h"
#include "tilezoom.h"
#include "windowdesign.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// The column and row of option --tile, checked.
std::pair<qint16, qint16> tileOption(const QString &tile)
{
    const QStringList parts = tile.split(u'_');
    const int column = parts[0].toInt(), row = parts[1].toInt();
    if (column < -32768 || column > 32767 || row < -32768 || row > 32767)
        throw SpawnError(ErrorKind::Overflow, QStringLiteral("is outside -32768..32767"), QStringLiteral("tile %1").arg(tile));
    return {qint16(column), qint16(row)};
}

} // namespace

QString exportUsage()
{
    return QStringLiteral(
        "Usage: spawnmap-export [--graph FILE] [--view] [--tile COLUMN_ROW] [--maps DIR] -o OUT.png\n"
        "Writes the picture that spawnmap draws for a spawn file as PNG.\n"
        "  --graph FILE       spawn file (default: graph.txt beside this program)\n"
        "  --view             only the %1 by %2 area the viewer shows at start\n"
        "  --tile COLUMN_ROW  that region tile, e.g. 20_17, with the spawn at tile scale\n"
        "  --maps DIR         folder of the region tiles (default: maps)\n"
        "  -o, --output FILE  the PNG to write\n"
        "  -h, --help         this text\n"
        "  --version          the program's version, alone\n")
        .arg(WindowDesign::ShownArea.width())
        .arg(WindowDesign::ShownArea.height());
}

std::optional<ExportOptions> parseExportArguments(const QStringList &arguments, const QString &defaultGraph,
                                                  QString &error, bool &help)
{
    QCommandLineParser parser;
    const QCommandLineOption graph(QStringLiteral("graph"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption view(QStringLiteral("view"));
    const QCommandLineOption tile(QStringLiteral("tile"), QString(), QStringLiteral("COLUMN_ROW"));
    const QCommandLineOption maps(QStringLiteral("maps"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({graph, view, tile, maps, output, helpOption});
    help = false;
    if (!parser.parse(QStringList{QStringLiteral("spawnmap-export")} + arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(helpOption)) {
        help = true;
        return ExportOptions{};
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    ExportOptions options;
    options.graphPath = parser.isSet(graph) ? parser.value(graph) : defaultGraph;
    options.view = parser.isSet(view);
    if (parser.isSet(tile)) {
        static const QRegularExpression name(QStringLiteral("^-?\\d{1,5}_-?\\d{1,5}$"));
        if (!name.match(parser.value(tile)).hasMatch()) {
            error = QStringLiteral("Option '--tile' needs COLUMN_ROW, such as 20_17, not '%1'.").arg(parser.value(tile));
            return std::nullopt;
        }
        options.tile = parser.value(tile);
    }
    if (options.view && options.tile) {
        error = QStringLiteral("Options '--view' and '--tile' cannot be used together.");
        return std::nullopt;
    }
    if (parser.isSet(maps))
        options.mapsFolder = parser.value(maps);
    if (!parser.isSet(output)) {
        error = QStringLiteral("Missing option '-o OUT.png'.");
        return std::nullopt;
    }
    options.output = parser.value(output);
    return options;
}

QImage renderExport(const ExportOptions &options, const QImage &worldMap, QString &error)
{
    // Start-up as the viewer runs it, then the picture its pane holds, or what shows of it.
    try {
        WindowState state;
        const SpawnReading spawn = readSpawn(state, {QStringLiteral("vornex2")}, options.graphPath);
        if (spawn.outcome != SpawnOutcome::Read) {
            error = spawn.report;
            return {};
        }
        if (options.tile) {
            const auto [column, row] = tileOption(*options.tile);
            std::optional<ZoomedTile> tile = openRegionTile(state, column, row, options.mapsFolder, options.graphPath);
            if (!tile)
                throw SpawnError(ErrorKind::FileNotFound,
                                 QStringLiteral("cannot find %1").arg(regionTilePath(options.mapsFolder, column, row)));
            return SpawnPicture(std::move(tile->picture), tile->shapes).image();
        }
        const SpawnPicture map(worldMap, spawn.shapes.kept);
        if (options.view)
            return map.shownFrom(QPoint(spawn.result.hScrollValue, spawn.result.vScrollValue));
        return map.image();
    } catch (const SpawnError &stop) {
        error = stop.report();
        return {};
    }
}

QStringList exportInputs(const ExportOptions &options)
{
    QStringList inputs{options.graphPath};
    if (options.tile) {
        const auto [column, row] = tileOption(*options.tile);
        inputs << regionTilePath(options.mapsFolder, column, row);
    }
    return inputs;
}
