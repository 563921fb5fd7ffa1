#include "programicon.h"

#include <QImage>
#include <QList>
#include <QPixmap>

QIcon programIcon()
{
    // Each size drawn for itself, so the icon is sharp in a title bar, a taskbar at any scale
    // and the file manager's large views. Decoded once for the whole program, in the format
    // pixmaps keep, so that every icon made from them shares their pixels.
    static const QList<QImage> images = [] {
        QList<QImage> decoded;
        for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
            decoded << QImage(QStringLiteral(":/spawnmap/icons/spawnmap-%1.png").arg(size))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return decoded;
    }();
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
