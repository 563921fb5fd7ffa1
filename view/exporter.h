#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// What spawnmap-export is asked to write.
struct ExportOptions {
    QString graphPath;                  // the spawn file
    bool view = false;                  // only the area the viewer shows at start
    std::optional<QString> tile;        // "20_17": that region tile
    QString mapsFolder = QStringLiteral("maps");
    QString output;                     // the PNG to write
    QString zoom = QStringLiteral("100");   // the level: 100, 50, 25 or whole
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
