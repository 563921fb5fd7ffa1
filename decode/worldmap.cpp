#include "worldmap.h"

#include "geometry/mapgeometry.h"
#include "platform/platform.h"
#include "spawn/spawnerror.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QResource>
#include <QScopeGuard>
#include <QThread>

namespace {

// Colour JPEGs decode to 32-bit pixels.
constexpr QSize MapSize(MapPixelWidth, MapPixelHeight);

} // namespace

QImage loadWorldMap()
{
    QImageReader reader(QString::fromLatin1(EmbeddedMapPath));
    // The reader decodes into a picture that already has the map's size and format.
    QImage map = preparedPicture(MapSize, QImage::Format_RGB32);
    if (!reader.read(&map) || map.isNull())
        throw SpawnError(ErrorKind::BadPicture, QStringLiteral("cannot be decoded: %1").arg(reader.errorString()),
                         QStringLiteral("the embedded world map"));
    // Once decoded, the compressed map is not read again.
    const QResource resource(QString::fromLatin1(EmbeddedMapPath));
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        releaseFilePages(resource.data(), resource.size());
    return map;
}

WorldMapDecoding::WorldMapDecoding()
{
    // Qt takes the first thread that asks for its thread data as the main thread; this one
    // must be it, not the decoding thread.
    QThread::currentThread();
    // The first picture read looks the image plugins up along the library paths, which
    // constructing the application object resets without a lock. Before that object exists,
    // opening the map here, on this thread, does that lookup out of the decoding thread's way
    // and loads the JPEG plugin; the thread is left the decoding alone.
    if (!QCoreApplication::instance())
        QImageReader(QString::fromLatin1(EmbeddedMapPath)).canRead();
    std::promise<QImage> map;
    m_map = map.get_future();
    m_thread = std::thread([map = std::move(map)]() mutable {
        try {
            map.set_value(loadWorldMap());
        } catch (...) {
            map.set_exception(std::current_exception());
        }
    });
}

WorldMapDecoding::~WorldMapDecoding()
{
    if (m_thread.joinable())
        m_thread.join();
}

QImage WorldMapDecoding::take()
{
    const auto finished = qScopeGuard([this] { m_thread.join(); });
    return m_map.get();
}
