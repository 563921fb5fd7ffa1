#include "programicon.h"

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/spawnmap/spawnmap.png"));
}
