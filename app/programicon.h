#pragma once

#include <QIcon>

// The program's icon, for every window it opens.
QIcon programIcon();
