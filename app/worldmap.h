#pragma once

#include <QImage>

// Decodes the world map carried inside the program (1808 by 2616 map pixels).
QImage loadWorldMap();
