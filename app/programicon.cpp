#include "programicon.h"

#include <QImage>
#include <QPixmap>

QIcon programIcon()
{
    // Each size drawn for itself, so the icon is sharp in a title bar, a taskbar at any scale
    // and the file manager's large views.
    QIcon icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        icon.addPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/spawnmap/icons/spawnmap-%1.png").arg(size))));
    return icon;
}
