// Region tile pictures as the zoom decodes them, without a window: JPEGs of every kind, whole,
// cut short or damaged, come out as Qt's own reader gives them, with the same warnings and
// reports; a decoding given up lets go of its memory whatever pass it is in.
#include "decode/tilepicture.h"
#include "noisetile.h"
#include "processmemory.h"
#include "spawn/spawnerror.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <jpeglib.h>

namespace {

const QString Where = QStringLiteral("maps/20_17.jpg");

// What the program's message handler is given, as "category: text"; the test's own figures
// are printed too.
QStringList said;
QtMessageHandler printMessage = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    said << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    if (type == QtInfoMsg)
        printMessage(type, context, text);
}

// A picture with edges, gradients and an odd size, so that every block and sampling edge shows.
QImage testPicture()
{
    QImage picture(203, 157, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 202, (x / 9 + y / 7) % 2 ? 230 : 20, y * 255 / 156));
    return picture;
}

// `picture` as a JPEG in colour space `space` (RGB input becomes YCbCr), as other encoders
// write it: CMYK with Adobe's marker, restart markers every `restartRows`, 4:4:4 or 4:2:2.
QByteArray libjpegEncoded(const QImage &picture, J_COLOR_SPACE space, int restartRows, int hSampling)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = space == JCS_CMYK ? 4 : space == JCS_GRAYSCALE ? 1 : 3;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.restart_in_rows = restartRows;
    if (space == JCS_RGB) {
        info.comp_info[0].h_samp_factor = hSampling;
        info.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width()) * size_t(info.input_components));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            JSAMPLE *at = row.data() + x * info.input_components;
            if (space == JCS_GRAYSCALE) {
                at[0] = JSAMPLE(qGray(pixel));
            } else if (space == JCS_CMYK) {
                // Inverted, as Adobe writes CMYK.
                at[0] = JSAMPLE(qRed(pixel));
                at[1] = JSAMPLE(qGreen(pixel));
                at[2] = JSAMPLE(qBlue(pixel));
                at[3] = JSAMPLE(200 + x % 56);
            } else {
                at[0] = JSAMPLE(qRed(pixel));
                at[1] = JSAMPLE(qGreen(pixel));
                at[2] = JSAMPLE(qBlue(pixel));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// `picture` as Qt writes a JPEG, with a comment, a colour profile and a resolution.
QByteArray qtEncoded(QImage picture, bool progressive)
{
    picture.setColorSpace(QColorSpace::SRgb);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(2835);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setText(QStringLiteral("Description"), QStringLiteral("region 20_17"));
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return bytes;
}

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/jpeg/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tile's bytes read as a file is; once armed, calls `onRead` with the position each read
// reaches (on the decoder's thread).
class WatchedTile : public QBuffer {
public:
    explicit WatchedTile(const QByteArray &bytes)
    {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    std::function<void(qint64)> onRead;
    std::atomic<bool> armed = false;

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const qint64 from = pos();
        const qint64 read = QBuffer::readData(data, most);
        if (armed)
            onRead(from + std::max<qint64>(read, 0));
        return read;
    }
};

// What a decoding gives: the picture and what was said, or the report.
struct Outcome {
    QImage picture;
    QString report;
    QStringList said;
};

Outcome qtReads(const QByteArray &bytes)
{
    said.clear();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Outcome outcome;
    if (!reader.size().isValid())
        outcome.report = QStringLiteral("Bad picture: %1 cannot be read as a picture").arg(Where);
    else if (outcome.picture = reader.read(); outcome.picture.isNull())
        outcome.report = QStringLiteral("Bad picture: %1 cannot be decoded: %2").arg(Where, reader.errorString());
    outcome.said = said;
    return outcome;
}

Outcome tileReads(const QByteArray &bytes)
{
    said.clear();
    Outcome outcome;
    try {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        TileDecoding decoding(std::move(buffer), Where);
        outcome.picture = decoding.take();
    } catch (const SpawnError &error) {
        outcome.report = error.report();
    }
    outcome.said = said;
    return outcome;
}

} // namespace

class TestTileDecoding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void asQtReadsIt_data();
    void asQtReadsIt();
    void givenUpLetsGo_data();
    void givenUpLetsGo();
};

void TestTileDecoding::initTestCase()
{
    // Before any decoding: the decoder's thread passes what it held on to this handler.
    printMessage = qInstallMessageHandler(recordMessage);
}

void TestTileDecoding::asQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = testPicture();
    const QList<std::pair<const char *, QByteArray>> kinds = {
        {"baseline", resource(QStringLiteral("testorig.jpg"))},
        {"progressive", resource(QStringLiteral("testimgint.jpg"))},
        {"arithmetic", resource(QStringLiteral("testimgari.jpg"))},
        {"12-bit", resource(QStringLiteral("monkey12.jpg"))},
        {"Qt's, with text, profile and resolution", qtEncoded(picture, false)},
        {"Qt's progressive", qtEncoded(picture, true)},
        {"grey", libjpegEncoded(picture, JCS_GRAYSCALE, 0, 2)},
        {"CMYK", libjpegEncoded(picture, JCS_CMYK, 0, 1)},
        {"4:4:4 with restart markers", libjpegEncoded(picture, JCS_RGB, 2, 1)},
        {"4:2:2", libjpegEncoded(picture, JCS_RGB, 0, 2)},
    };
    for (const auto &[kind, bytes] : kinds) {
        QVERIFY2(bytes.size() > 1000, kind);
        QTest::addRow("%s", kind) << bytes;
        for (const int part : {2, 5, 8})
            QTest::addRow("%s, cut at %d/10", kind, part) << bytes.left(bytes.size() * part / 10);
        QByteArray damaged = bytes;
        for (qsizetype at = bytes.size() * 6 / 10; at < bytes.size() * 6 / 10 + 24; ++at)
            damaged[at] = char(damaged[at] ^ 0x5a);
        QTest::addRow("%s, damaged", kind) << damaged;
    }
}

void TestTileDecoding::asQtReadsIt()
{
    // The same pixels and format, texts, colour space and resolution, the same warnings, and
    // the same report where it cannot be decoded.
    QFETCH(QByteArray, bytes);
    const Outcome qt = qtReads(bytes);
    const Outcome tile = tileReads(bytes);
    QVERIFY2(qt.report.isEmpty() ? tile.report.isEmpty() : tile.report.startsWith(qt.report), qPrintable(tile.report));
    QCOMPARE(tile.picture.format(), qt.picture.format());
    QCOMPARE(tile.picture.size(), qt.picture.size());
    QVERIFY(tile.picture == qt.picture);
    QCOMPARE(tile.picture.textKeys(), qt.picture.textKeys());
    for (const QString &key : qt.picture.textKeys())
        QCOMPARE(tile.picture.text(key), qt.picture.text(key));
    QCOMPARE(tile.picture.colorSpace(), qt.picture.colorSpace());
    QCOMPARE(tile.picture.dotsPerMeterX(), qt.picture.dotsPerMeterX());
    QCOMPARE(tile.picture.dotsPerMeterY(), qt.picture.dotsPerMeterY());
    QCOMPARE(tile.said, qt.said);
}

void TestTileDecoding::givenUpLetsGo_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("tenthsRead");   // how much of the file was read when it was given up
    // The most the decoding given up may add to the program's memory at its height, in tenths
    // of the picture; once a progressive picture is read through, over what its coefficients
    // take (a whole decoding's peak less the picture).
    QTest::addColumn<int>("tenthsHeld");
    QTest::newRow("baseline, at once") << false << 0 << 2;
    QTest::newRow("baseline, half read") << false << 5 << 7;
    QTest::newRow("progressive, at once") << true << 0 << 2;
    QTest::newRow("progressive, read through: last pass") << true << 10 << 5;
}

void TestTileDecoding::givenUpLetsGo()
{
    QFETCH(bool, progressive);
    QFETCH(int, tenthsRead);
    QFETCH(int, tenthsHeld);
    if (!ProcessMemory::resetPeak())
        QSKIP("the system does not tell this program's peak memory");
    constexpr int Side = 4096;
    constexpr qint64 PictureKiB = qint64(Side) * Side * 4 / 1024;
    const QByteArray bytes = noiseJpeg(Side, progressive);

    // A whole decoding's peak, over what was resident before it.
    ProcessMemory::resetPeak();
    qint64 before = ProcessMemory::residentKiB();
    qint64 wholeKiB = 0;
    {
        TileDecoding decoding(std::make_unique<WatchedTile>(bytes), Where);
        QCOMPARE(decoding.take().size(), QSize(Side, Side));
        wholeKiB = ProcessMemory::peakKiB() - before;
    }
    const qint64 coefficientsKiB = progressive && tenthsRead == 10 ? std::max<qint64>(wholeKiB - PictureKiB, 0) : 0;

    // Given up once the decoder has read that much of the file.
    ProcessMemory::resetPeak();
    before = ProcessMemory::residentKiB();
    std::atomic<bool> givenUp = false;
    {
        auto tile = std::make_unique<WatchedTile>(bytes);
        WatchedTile &watched = *tile;
        TileDecoding decoding(std::move(tile), Where);
        watched.onRead = [&](qint64 reached) {
            if (!givenUp && reached >= bytes.size() * tenthsRead / 10) {
                decoding.cancel();
                givenUp = true;
            }
        };
        watched.armed = true;
        decoding.decode();
        QTRY_VERIFY_WITH_TIMEOUT(givenUp, 60000);
    }
    TileDecoding::waitForGivenUp();
    const qint64 heldKiB = ProcessMemory::peakKiB() - before;
    qInfo("whole decoding %lld MiB at its height; given up %lld MiB", wholeKiB / 1024, heldKiB / 1024);
    QVERIFY2(heldKiB <= coefficientsKiB + PictureKiB * tenthsHeld / 10,
             qPrintable(QStringLiteral("given up, the decoding took %1 MiB; a whole one %2 MiB")
                            .arg(heldKiB / 1024).arg(wholeKiB / 1024)));
    // Nothing of it stays.
    QVERIFY(ProcessMemory::residentKiB() < before + PictureKiB / 10);
}

QTEST_GUILESS_MAIN(TestTileDecoding)
#include "tst_tiledecoding.moc"
