/*
 * Runs the spawnmap-export command line. parseExportArguments turns the arguments into
 * ExportOptions. renderExport reads the spawn into a fresh WindowState, then picks a zoom level of
 * the world map, of the start view or of a region tile. exportInputs lists the files that are
 * read, which the picture writer refuses to overwrite. A tile name is checked by pattern when it
 * is parsed and by range in tileOption when it is used. Failures come back as an empty result with
 * a report in `error`.
 */
#include "exporter.h"

#include "geometry/mapgeometry.h"
#include "spawn/spawnerror.h"
#include "spawnpicture.h"
#include "startup.h"
#include "tilezoom.h"
#include "windowdesign.h"
#include "zoomlevels.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// The column and row of option --tile, checked.
std::pair<qint16, qint16> tileOption(const QString &tile)
{
    // Through parseExportArguments the pattern allows one '_' and up to five digits on each side,
    // so there are two parts. Five digits can still pass 16 bits: 40000_1 is refused by the range
    // check below.
    const QStringList parts = tile.split(u'_');
    const int column = parts[0].toInt(), row = parts[1].toInt();
    if (column < -32768 || column > 32767 || row < -32768 || row > 32767)
        throw SpawnError(ErrorKind::Overflow, QStringLiteral("is outside -32768..32767"), QStringLiteral("tile %1").arg(tile));
    return {qint16(column), qint16(row)};
}

// The index of level `name` among the levels of `levels`; empty, with `error` saying which
// levels there are, when the picture does not have it.
std::optional<size_t> levelIndex(const PictureLevels &levels, const QString &name, const QString &where, QString &error)
{
    QStringList names;
    for (size_t index = 0; index < levels.levels().size(); ++index) {
        const ZoomLevel &level = levels.levels()[index];
        // A level matches when its name is `name` itself or `name` with '%' appended.
        if (level.name() == name || level.name() == name + u'%')
            return index;
        names << level.name();
    }
    // The asked level is reported as 'whole' unchanged and any other name with '%' appended, so
    // '50' reads '50%'.
    const QString asked = name == QStringLiteral("whole") ? name : name + u'%';
    error = QStringLiteral("%1 has no level %2: its levels are %3").arg(where, asked, names.join(QStringLiteral(", ")));
    return std::nullopt;
}

} // namespace

QString exportUsage()
{
    // The placeholders are filled from WindowDesign::ShownArea and levelNames(), so the text
    // follows those values.
    return QStringLiteral(
        "Usage: spawnmap-export [--graph FILE] [--view] [--tile COLUMN_ROW] [--maps DIR] [--zoom LEVEL] -o OUT.png\n"
        "Writes the picture that spawnmap draws for a spawn file as PNG.\n"
        "  --graph FILE       spawn file (default: graph.txt beside this program)\n"
        "  --view             only the %1 by %2 area the viewer shows at start\n"
        "  --tile COLUMN_ROW  that region tile, e.g. 20_17, with the spawn at tile scale\n"
        "  --maps DIR         folder of the region tiles (default: maps)\n"
        "  --zoom LEVEL       the picture at that level, as the viewer shows it zoomed out:\n"
        "                     %3 (default 100); with --view, what the window shows\n"
        "                     at start-up stepped out to that level about its centre\n"
        "  -o, --output FILE  the PNG to write\n"
        "  -h, --help         this text\n"
        "  --version          the program's version, alone\n")
        .arg(WindowDesign::ShownArea.width())
        .arg(WindowDesign::ShownArea.height())
        .arg(levelNames().join(QStringLiteral(", ")));
}

std::optional<ExportOptions> parseExportArguments(const QStringList &arguments, const QString &defaultGraph,
                                                  QString &error, bool &help)
{
    QCommandLineParser parser;
    const QCommandLineOption graph(QStringLiteral("graph"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption view(QStringLiteral("view"));
    const QCommandLineOption tile(QStringLiteral("tile"), QString(), QStringLiteral("COLUMN_ROW"));
    const QCommandLineOption maps(QStringLiteral("maps"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption zoom(QStringLiteral("zoom"), QString(), QStringLiteral("LEVEL"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({graph, view, tile, maps, zoom, output, helpOption});
    help = false;
    // QCommandLineParser expects the program name first, so one is prepended. Unknown options or a
    // missing option value fail here with the parser's own text.
    if (!parser.parse(QStringList{QStringLiteral("spawnmap-export")} + arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    // Help is answered before every other check, even a missing output. The options returned are
    // the defaults, with an empty output.
    if (parser.isSet(helpOption)) {
        help = true;
        return ExportOptions{};
    }
    // Before the arguments left over: "--zoom -o out.png" took "-o" for the level.
    if (parser.isSet(zoom) && !levelNames().contains(parser.value(zoom))) {
        error = QStringLiteral("Option '--zoom' needs one of %1, not '%2'.")
                    .arg(levelNames().join(QStringLiteral(", ")), parser.value(zoom));
        return std::nullopt;
    }
    // Any argument that is not an option is refused, and the first one is named.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    ExportOptions options;
    options.graphPath = parser.isSet(graph) ? parser.value(graph) : defaultGraph;
    options.view = parser.isSet(view);
    if (parser.isSet(tile)) {
        // The optional minus and one to five digits are checked here. The 16-bit range is checked
        // only by tileOption at render time, so 99999_0 passes here and fails there.
        static const QRegularExpression name(QStringLiteral("^-?\\d{1,5}_-?\\d{1,5}$"));
        if (!name.match(parser.value(tile)).hasMatch()) {
            error = QStringLiteral("Option '--tile' needs COLUMN_ROW, such as 20_17, not '%1'.").arg(parser.value(tile));
            return std::nullopt;
        }
        options.tile = parser.value(tile);
    }
    // A start view and a tile exclude each other.
    if (options.view && options.tile) {
        error = QStringLiteral("Options '--view' and '--tile' cannot be used together.");
        return std::nullopt;
    }
    if (parser.isSet(maps))
        options.mapsFolder = parser.value(maps);
    if (parser.isSet(zoom))
        options.zoom = parser.value(zoom);
    // The output is checked last, so a bad tile or level is reported before a missing -o.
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
        // Each call starts from a fresh state. Any reading outcome other than Read returns no
        // picture, with the reading's report as the error.
        WindowState state;
        const SpawnReading spawn = readSpawn(state, {QStringLiteral("vornex2")}, options.graphPath);
        if (spawn.outcome != SpawnOutcome::Read) {
            error = spawn.report;
            return {};
        }
        if (options.tile) {
            const auto [column, row] = tileOption(*options.tile);
            // The tile's own picture and shapes replace the world map. A tile that cannot be
            // opened throws FileNotFound, which the catch below turns into the report.
            std::optional<ZoomedTile> tile = openRegionTile(state, column, row, options.mapsFolder, options.graphPath);
            if (!tile)
                throw SpawnError(ErrorKind::FileNotFound,
                                 QStringLiteral("cannot find %1").arg(regionTilePath(options.mapsFolder, column, row)));
            PictureLevels levels(SpawnPicture(std::move(tile->picture), tile->shapes));
            const std::optional<size_t> index = levelIndex(levels, options.zoom, QStringLiteral("Tile %1").arg(*options.tile), error);
            // levelIndex has already filled `error` when the level is missing, so a null image
            // comes with its reason.
            return index ? levels.at(*index).image() : QImage();
        }
        PictureLevels map(SpawnPicture(worldMap, spawn.shapes.kept));
        const std::optional<size_t> found = levelIndex(map, options.zoom, QStringLiteral("The world map"), error);
        if (!found)
            return {};
        const size_t index = *found;
        // Without --view, the whole picture at that level is returned.
        if (!options.view)
            return map.at(index).image();
        // Start-up's view, stepped out a level at a time about the centre, as the keys step it.
        PanePlace place{-double(spawn.result.hScrollValue), -double(spawn.result.vScrollValue)};
        for (size_t step = 1; step <= index; ++step)
            place = zoomedPlace(place, visibleCentre(), map.levels()[step - 1], map.levels()[step]);
        const SpawnPicture &shown = map.at(index);
        // At the first level the start bar values are used as they are. At any other level they
        // are recomputed from the stepped place against the size of that level's image.
        return shown.shownFrom(index == 0 ? QPoint(spawn.result.hScrollValue, spawn.result.vScrollValue)
                                          : barValuesAt(place, shown.image().size()));
    } catch (const SpawnError &stop) {
        // Any SpawnError from reading, the tile or the zoom ends here as a report and a null
        // image.
        error = stop.report();
        return {};
    }
}

QStringList exportInputs(const ExportOptions &options)
{
    QStringList inputs{options.graphPath};
    if (options.tile) {
        // tileOption can throw SpawnError for a tile outside 16 bits, and it is not caught here.
        const auto [column, row] = tileOption(*options.tile);
        inputs << regionTilePath(options.mapsFolder, column, row);
    }
    return inputs;
}
