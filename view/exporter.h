#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What spawnmap-export is asked to write.
struct ExportOptions {
    QString graphPath;                  // the spawn file
    bool view = false;                  // only the area the viewer shows at start
    std::optional<QString> tile;        // "20_17": that region tile
    QString mapsFolder = QStringLiteral("maps");
    QString output;                     // the PNG to write
};

QString exportUsage();

// Parses the exporter's arguments (without the program name). On a bad option, `error`
// names it and the result is empty; `--help` gives options with an empty output.
std::optional<ExportOptions> parseExportArguments(const QStringList &arguments, const QString &defaultGraph,
                                                  QString &error, bool &help);

// The picture the viewer would draw, through start-up and the zoom as the viewer runs them:
// the world map, the start view (what Ctrl+C copies there) or a tile, with the spawn on it.
// A null picture when the viewer would stop; `error` then has its report.
QImage renderExport(const ExportOptions &options, const QImage &worldMap, QString &error);

// The files an export reads: the spawn file and, for a tile, the tile's picture.
QStringList exportInputs(const ExportOptions &options);

// Writes `picture` as PNG through a temporary file in the output's folder that replaces
// `path` only when complete. Refuses to write over any of `inputs`. What goes wrong is raised
// as SpawnError (FileAccess), with the system's reason (a full disk says so) and every path in
// the system's own form; nothing is left behind.
void writePngAtomically(const QImage &picture, const QString &path, const QStringList &inputs);

// The picture formats a saved picture is written in, by the extension of its name, in any
// letter case: PNG (.png), JPEG at high quality (.jpg, .jpeg), BMP (.bmp).
struct PictureFormat {
    const char *name;             // as Qt's image writers know it
    int quality = -1;             // Qt's default unless set
    QStringList extensions;       // without the dot, the first one the usual
    QString nameFilter;           // for a save dialog: "PNG pictures (*.png)"
};
const std::vector<PictureFormat> &pictureFormats();

// Writes `picture` as writePngAtomically() does, in the format its name's extension asks for
// (pictureFormats()). A name with any other extension, or none, is refused before anything
// is written.
void writePictureAtomically(const QImage &picture, const QString &path, const QStringList &inputs);

// `reason`, a text of Qt's or the system's about the file at `path`, with that path in the
// form the system writes paths in (`separator` between its folders): Qt writes them with "/"
// on Windows too.
QString withNativePath(QString reason, const QString &path, QChar separator);

// The name a saved picture is offered under: the spawn's `title` with what no file name may
// hold replaced, and ".png"; "spawnmap.png" when nothing is left of it. A name Windows takes
// for a device (CON, NUL, COM1 and the others), alone or before an extension, is followed by
// "_".
QString pictureFileName(const QString &title);
