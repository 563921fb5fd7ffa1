#pragma once

#include <QImage>

#include <future>
#include <thread>

// Where the world map is carried inside the program (MapPixelWidth by MapPixelHeight), as a
// resource name.
inline constexpr char EmbeddedMapPath[] = ":/spawnmap/worldmap.jpg";

// Decodes the world map carried inside the program.
QImage loadWorldMap();

// Decodes the world map on a thread of its own from construction on. Decoding is the longest part of start-up, so the viewer starts it first thing in main() and
// sets up Qt and the window meanwhile. It may be constructed before the application object
// exists.
class WorldMapDecoding {
public:
    WorldMapDecoding();
    // Waits for the thread, if the map was never taken.
    ~WorldMapDecoding();
    WorldMapDecoding(const WorldMapDecoding &) = delete;
    WorldMapDecoding &operator=(const WorldMapDecoding &) = delete;

    // Waits for the map and hands it over, once; raises SpawnError as loadWorldMap does. The
    // thread is done when it returns.
    QImage take();

private:
    std::future<QImage> m_map;
    std::thread m_thread;
};
