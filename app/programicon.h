#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

// The program's icon, for every window it opens.
QIcon programIcon();

// The icon's pictures, one a size, decoded once for the whole program. Safe on any thread, so
// the decoding can be done out of the way of start-up; programIcon() waits for it.
const QList<QImage> &programIconImages();
