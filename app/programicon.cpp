#include "programicon.h"

#include <QPixmap>

const QList<QImage> &programIconImages()
{
    // Each size drawn for itself, so the icon is sharp in a title bar, a taskbar at any
    // scale and the file manager's large views.
    static const QList<QImage> images = [] {
        QList<QImage> decoded;
        for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
            decoded << QImage(QStringLiteral(":/spawnmap/icons/spawnmap-%1.png").arg(size));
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
