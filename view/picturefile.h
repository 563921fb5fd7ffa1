#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

// A picture's file, as the exporter writes it and Ctrl+S saves it: written whole or not at
// all, never over an input, under a name every system takes.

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
