#include "exporter.h"

#include "geometry/mapgeometry.h"
#include "platform/platform.h"
#include "spawn/spawnerror.h"
#include "spawnpicture.h"
#include "startup.h"
#include "tilezoom.h"
#include "windowdesign.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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

namespace {

// What an image writer writes, handed to `file` (unbuffered) whole: a write the system takes
// only in part, as a disk fills up, is followed by one for the rest, which the system refuses
// with its reason; the file keeps that reason. From then on what comes is dropped, unwritten,
// as if written: told of a failure, the writer would stop with a jump past its own clean-up
// (Qt's PNG writer leaks a row so, and says "libpng error" on standard error), while the
// rest of the picture takes no longer to encode than a picture written whole.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        for (qint64 done = 0; done < length && !m_refused;) {
            const qint64 written = m_file.write(data + done, length - done);
            if (written > 0)
                done += written;
            else
                m_refused = true;
        }
        return length;
    }

private:
    QFileDevice &m_file;
    bool m_refused = false;
};

// Writes `picture` as `format` through a temporary file that replaces `outputPath` only when
// complete; what the system says of a failure is the reason given.
void writeAtomically(const QImage &picture, const QString &outputPath, const QStringList &inputs, const PictureFormat &format)
{
    const QString path = QDir::toNativeSeparators(outputPath);
    for (const QString &input : inputs) {
        if (sameFile(outputPath, input))
            throw SpawnError(ErrorKind::FileAccess, QStringLiteral("is an input; refusing to write over it"), path);
    }
    // Qt names the file in its texts as it is given here, with "/" on every system.
    const QString given = QDir::fromNativeSeparators(outputPath);
    const auto failed = [&](const QSaveFile &file) {
        return SpawnError(ErrorKind::FileAccess,
                          QStringLiteral("cannot be written: %1").arg(withNativePath(file.errorString(), given, QDir::separator())),
                          path);
    };
    QSaveFile file(given);
    // Unbuffered: each write reaches the system as the writer makes it, and what the system
    // refuses (a full disk, a file too large) is known with its reason, not left for commit(),
    // which would take a file cut short for a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(file);
    WholeWrites whole(file);
    // Thrown, the temporary file goes.
    const bool encoded = picture.save(&whole, format.name, format.quality);
    if (file.error() != QFileDevice::NoError)
        throw failed(file);
    if (!encoded)
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot be written as %1").arg(QLatin1String(format.name)), path);
    if (!file.commit())
        throw failed(file);
}

} // namespace

void writePngAtomically(const QImage &picture, const QString &outputPath, const QStringList &inputs)
{
    writeAtomically(picture, outputPath, inputs, pictureFormats().front());
}

const std::vector<PictureFormat> &pictureFormats()
{
    static const std::vector<PictureFormat> formats{
        {"PNG", -1, {QStringLiteral("png")}, QStringLiteral("PNG pictures (*.png)")},
        {"JPEG", 95, {QStringLiteral("jpg"), QStringLiteral("jpeg")}, QStringLiteral("JPEG pictures (*.jpg *.jpeg)")},
        {"BMP", -1, {QStringLiteral("bmp")}, QStringLiteral("BMP pictures (*.bmp)")},
    };
    return formats;
}

void writePictureAtomically(const QImage &picture, const QString &path, const QStringList &inputs)
{
    // The name's extension, as the file system would show it: after its last dot.
    const QString name = QFileInfo(path).fileName();
    const QString extension = name.contains(u'.') ? name.section(u'.', -1).toLower() : QString();
    for (const PictureFormat &format : pictureFormats()) {
        if (format.extensions.contains(extension)) {
            writeAtomically(picture, path, inputs, format);
            return;
        }
    }
    QStringList known;
    for (const PictureFormat &format : pictureFormats())
        for (const QString &one : format.extensions)
            known << u'.' + one;
    throw SpawnError(ErrorKind::FileAccess,
                     QStringLiteral("cannot be written: pictures are saved as %1 or %2, and the name ends in none of these")
                         .arg(known.mid(0, known.size() - 1).join(QStringLiteral(", ")), known.last()),
                     QDir::toNativeSeparators(path));
}

QString withNativePath(QString reason, const QString &path, QChar separator)
{
    QString internal = path;
    internal.replace(separator, u'/');
    QString native = internal;
    native.replace(u'/', separator);
    return reason.replace(internal, native);
}

QString pictureFileName(const QString &title)
{
    // What Windows refuses in a name, which Linux takes but a copy to Windows would not.
    QString name;
    for (const QChar c : title)
        name += c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c) ? u'_' : c;
    // Windows drops blanks and dots at a name's end, and keeps its devices' names.
    while (name.endsWith(u' ') || name.endsWith(u'.'))
        name.chop(1);
    name = name.trimmed();
    // Windows takes a device's name for the device, in any letter case, alone or before an
    // extension, blanks between them or not ("NUL.txt", "aux .mapa"): "_" after it makes it a
    // name. The superscript digits are COM's and LPT's too.
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|(com|lpt)[0-9\u00b9\u00b2\u00b3]) *(\\.|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = device.match(name); match.hasMatch())
        name.insert(match.capturedEnd(1), u'_');
    return (name.isEmpty() ? QStringLiteral("spawnmap") : name) + QStringLiteral(".png");
}
