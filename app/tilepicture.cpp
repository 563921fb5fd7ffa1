#include "tilepicture.h"

#include "spawn/spawnerror.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImageReader>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// Megabytes Qt may allocate for one picture: the largest tile's 32-bit pixels.
std::atomic<int> tileAllocationLimit = int(MaxTilePixels * 4 / (1024 * 1024)) + 1;

SpawnError badPicture(const QImageReader &reader, const QString &what, const QString &where)
{
    const QString reason = reader.error() == QImageReader::UnknownError ? QString() : QStringLiteral(": ") + reader.errorString();
    return SpawnError(ErrorKind::BadPicture, what + reason, where);
}

// The tile's size from its header, checked; the reader is then set to allocate just that.
QSize checkedSize(QImageReader &reader, const QString &where)
{
    QSize size = reader.size();
    if (!size.isValid())
        throw badPicture(reader, QStringLiteral("cannot be read as a picture"), where);
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > MaxTilePixels)
        throw SpawnError(ErrorKind::BadPicture,
                         QStringLiteral("is %1 by %2 pixels, more than the %3 pixels (16384 by 16384) a region tile may have")
                             .arg(size.width()).arg(size.height()).arg(MaxTilePixels),
                         where);
    // Qt refuses pictures over 128 MB by default. Its limit is one for the whole program, not
    // a reader's own: it is raised once, before any tile is read, to the largest tile's 32-bit
    // pixels; each tile's own size was checked above.
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(tileAllocationLimit); });
    // A picture the reader turns a quarter round comes out with its sides swapped.
    if (reader.autoTransform() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QImage decoded(QImageReader &reader, const QString &where)
{
    QImage picture = reader.read();
    if (picture.isNull())
        throw badPicture(reader, QStringLiteral("cannot be decoded"), where);
    return picture;
}

std::unique_ptr<QFile> openedTile(const QString &path, const QString &shown)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot read %1: %2").arg(shown, file->errorString()));
    return file;
}

// A decoding thread's messages, held for take(): the decoder warns of the data it finds cut
// short, which is what cancelling does, and a zoom given up says nothing.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
thread_local std::vector<HeldMessage> *heldMessages = nullptr;
QtMessageHandler passedOn = nullptr;   // the handler before holdMessages

void holdMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (heldMessages && type != QtFatalMsg)
        heldMessages->push_back({type, context.file, context.function, context.category, context.line, text});
    else
        passedOn(type, context, text);
}

void passOn(const HeldMessage &message)
{
    const auto text = [](const QByteArray &bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
    const QMessageLogContext context(text(message.file), message.line, text(message.function), text(message.category));
    passedOn(message.type, context, message.text);
}

// The threads of decodings given up, each joined once it has ended, or when the program ends.
class GivenUpDecodings {
public:
    ~GivenUpDecodings() { waitForAll(); }

    void add(std::thread thread, std::shared_ptr<std::atomic<bool>> ended)
    {
        const std::lock_guard lock(m_mutex);
        joinEnded();
        m_threads.push_back({std::move(thread), std::move(ended)});
    }
    bool anyRunning()
    {
        const std::lock_guard lock(m_mutex);
        joinEnded();
        return !m_threads.empty();
    }
    void waitForAll()
    {
        std::vector<Decoding> threads;
        {
            const std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (Decoding &decoding : threads)
            decoding.thread.join();
    }

private:
    struct Decoding {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void joinEnded()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (*it->ended) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Decoding> m_threads;
};

GivenUpDecodings &givenUpDecodings()
{
    static GivenUpDecodings decodings;
    return decodings;
}

} // namespace

void setTileAllocationLimit(int megabytes)
{
    tileAllocationLimit = megabytes;
    QImageReader::setAllocationLimit(megabytes);
}

// The tile's file as the decoder reads it, with a way to stop the reading from another thread:
// once cancelled, every read fails, or gives the bytes set to stop the decoder at once.
class TileDecoding::Source : public QIODevice {
public:
    explicit Source(QIODevice *device)
        : m_device(device)
    {
        // Unbuffered: every read and seek goes to the file as it is asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Before the decoding starts: what every read gives once cancelled, over and over.
    void setStopper(QByteArray bytes) { m_stopper = std::move(bytes); }
    void cancel() { m_cancelled = true; }
    bool isSequential() const override { return m_device->isSequential(); }
    qint64 size() const override { return m_device->size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && m_device->seek(at); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        if (!m_cancelled)
            return m_device->read(data, most);
        if (m_stopper.isEmpty())
            return -1;
        for (qint64 i = 0; i < most; ++i)
            data[i] = m_stopper[i % m_stopper.size()];
        return most;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_device;
    QByteArray m_stopper;
    std::atomic<bool> m_cancelled = false;
};

// What the decoding's thread uses: the thread keeps it for as long as it runs, so that a
// decoding given up can end without anyone waiting for it.
struct TileDecoding::Shared {
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Source> source;   // device, read until cancelled
    std::unique_ptr<QImageReader> reader;
    QString where;
    std::vector<HeldMessage> messages;   // the decoder's, for take()
    std::atomic<bool> ready = false;
    std::mutex mutex;
    bool wake = false;        // under mutex: a loop waits for the picture
    bool givenUp = false;     // under mutex: the picture will never be taken

    // On the thread.
    void decode(std::promise<QImage> &picture);
};

void TileDecoding::Shared::decode(std::promise<QImage> &picture)
{
    QImage decodedPicture;
    std::exception_ptr error;
    heldMessages = &messages;
    try {
        decodedPicture = decoded(*reader, where);
    } catch (...) {
        error = std::current_exception();
    }
    heldMessages = nullptr;
    const std::lock_guard lock(mutex);
    if (givenUp)
        return;
    if (error)
        picture.set_exception(error);
    else
        picture.set_value(std::move(decodedPicture));
    // Once the picture is there: a loop waiting for it wakes and finds it ready. Either that
    // loop asked before this point and is woken, or it finds the picture ready. Its owner,
    // and so the application, is there while the lock is held.
    ready = true;
    if (wake)
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [] {}, Qt::QueuedConnection);
}

TileDecoding::TileDecoding(const QString &path)
    : m_shared(std::make_shared<Shared>())
    , m_where(QDir::toNativeSeparators(path))
{
    m_shared->device = openedTile(path, m_where);
    readHeader();
}

TileDecoding::TileDecoding(std::unique_ptr<QIODevice> device, const QString &where)
    : m_shared(std::make_shared<Shared>())
    , m_where(where)
{
    m_shared->device = std::move(device);
    readHeader();
}

void TileDecoding::readHeader()
{
    Shared &shared = *m_shared;
    shared.where = m_where;
    shared.source = std::make_unique<Source>(shared.device.get());
    shared.reader = std::make_unique<QImageReader>(shared.source.get());
    m_size = checkedSize(*shared.reader, m_where);
    // At the end of its data a JPEG decoder makes up an end and still runs every pass over
    // the picture, seconds for a large progressive one; at a second start-of-picture marker
    // it stops at once.
    if (shared.reader->format() == "jpeg")
        shared.source->setStopper(QByteArrayLiteral("\xff\xd8"));
}

void TileDecoding::decode()
{
    if (m_thread.joinable())
        return;
    Shared &shared = *m_shared;
    // The thread may be the one that deletes them, should the decoding be given up.
    shared.device->moveToThread(nullptr);
    shared.source->moveToThread(nullptr);
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Before the first thread: the application's end, then the program's, waits for
        // decodings given up, while all that they use is still there.
        givenUpDecodings();
        qAddPostRoutine(waitForGivenUp);
        passedOn = qInstallMessageHandler(holdMessages);
    });
    // From here on only the thread touches the reader and its device, until take().
    std::promise<QImage> picture;
    m_picture = picture.get_future();
    m_ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([shared = m_shared, ended = m_ended, picture = std::move(picture)]() mutable {
        shared->decode(picture);
        // A decoding given up lets its picture and file go here.
        shared.reset();
        *ended = true;
    });
}

TileDecoding::~TileDecoding()
{
    if (!m_thread.joinable())
        return;
    if (m_taken) {
        m_thread.join();
        return;
    }
    cancel();
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->givenUp = true;
    }
    givenUpDecodings().add(std::move(m_thread), m_ended);
}

bool TileDecoding::ready() const
{
    return m_shared->ready;
}

void TileDecoding::wakeWhenReady()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wake = true;
}

void TileDecoding::cancel()
{
    m_shared->source->cancel();
}

QImage TileDecoding::take()
{
    decode();
    m_picture.wait();
    m_taken = true;
    for (const HeldMessage &message : m_shared->messages)
        passOn(message);
    m_shared->messages.clear();
    return m_picture.get();
}

bool TileDecoding::givenUpRunning()
{
    return givenUpDecodings().anyRunning();
}

void TileDecoding::waitForGivenUp()
{
    givenUpDecodings().waitForAll();
}
