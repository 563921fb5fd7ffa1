#include "worldmap.h"

#include "geometry/mapgeometry.h"
#include "programicon.h"
#include "spawn/spawnerror.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QResource>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Colour JPEGs decode to 32-bit pixels.
constexpr size_t MapBytes = size_t(MapPixelWidth) * MapPixelHeight * 4;

// A picture of the size and format that the map decodes to, for the decoder to write into.
// Most of a plain decoding's time goes to the kernel handing out the picture's memory one
// small page at a time as the decoder first writes it; here it is handed out in one call
// and, where the system allows, in huge pages. Null where that cannot be had: the decoder
// then allocates as usual.
QImage preparedMapPicture()
{
#ifdef Q_OS_LINUX
    void *memory = mmap(nullptr, MapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    // Both are hints: without them the memory is only faulted in later, as usual.
    madvise(memory, MapBytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // A huge page at a time: while memory is being populated the process's other threads
    // cannot map any, and the main thread maps libraries and fonts meanwhile. In one call
    // it held Qt's start-up back by some 10-15 ms.
    constexpr size_t Chunk = size_t(2) << 20;
    for (size_t at = 0; at < MapBytes; at += Chunk)
        madvise(static_cast<char *>(memory) + at, std::min(Chunk, MapBytes - at), MADV_POPULATE_WRITE);
#endif
    return QImage(static_cast<uchar *>(memory), MapPixelWidth, MapPixelHeight, MapPixelWidth * 4, QImage::Format_RGB32,
                  [](void *mapped) { munmap(mapped, MapBytes); }, memory);
#else
    return {};
#endif
}

// Once decoded, the compressed map is not read again: the pages of the program file that hold
// it are handed back to the system (read from the file again, should anything ask).
void releaseCompressedMap()
{
#ifdef Q_OS_LINUX
    const QResource resource(QString::fromLatin1(EmbeddedMapPath));
    if (resource.compressionAlgorithm() != QResource::NoCompression || !resource.data())
        return;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = uintptr_t(resource.data());
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + uintptr_t(resource.size())) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
#endif
}

} // namespace

QImage loadWorldMap()
{
    QImageReader reader(QString::fromLatin1(EmbeddedMapPath));
    // The reader decodes into a picture that already has the map's size and format.
    QImage map = preparedMapPicture();
    if (!reader.read(&map) || map.isNull())
        throw SpawnError(ErrorKind::BadPicture, QStringLiteral("cannot be decoded: %1").arg(reader.errorString()),
                         QStringLiteral("the embedded world map"));
    releaseCompressedMap();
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
    m_thread = std::thread([map = std::move(map), ready = m_applicationReady.get_future()]() mutable {
        try {
            map.set_value(loadWorldMap());
        } catch (...) {
            map.set_exception(std::current_exception());
        }
        // The icon is first needed once the window is built, after the map is taken.
        ready.wait();
        if (QCoreApplication::instance())
            programIconImages();
    });
}

WorldMapDecoding::~WorldMapDecoding()
{
    finish();
}

void WorldMapDecoding::applicationReady()
{
    if (!m_ready) {
        m_ready = true;
        m_applicationReady.set_value();
    }
}

void WorldMapDecoding::finish()
{
    // Without an application object by now, the thread leaves the icon alone.
    applicationReady();
    if (m_thread.joinable())
        m_thread.join();
}

QImage WorldMapDecoding::take()
{
    // By the time the map is needed the window is built, and the icon it carries decoded.
    const auto finished = qScopeGuard([this] { finish(); });
    return m_map.get();
}
