#include "programicon.h"

#include <QPixmap>

const QList<QImage> &programIconImages()
{
    // Each size drawn for itself, so the icon is sharp in a title bar, a taskbar at any
    // scale and the file manager's large views.
    static const QList<QImage> images = [] {
        QList<QImage> decoded;
        // In the format pixmaps keep, so that every icon made from them shares their pixels.
        for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
            decoded << QImage(QStringLiteral(":/spawnmap/icons/spawnmap-%1.png").arg(size))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return decoded;
    }();
    return images;
}

QIcon programIcon()
{
    QIcon icon;
    for (const QImage &image : programIconImages())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
