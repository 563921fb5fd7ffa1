#include "jpegtile.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImageIOHandler>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

// libjpeg leaves a call by longjmp() only: on an error, and here also when the decoding is to
// stop. Every C++ object the decoding fills lives in `JpegTile` on the heap, and no C++ object
// is alive in a frame that a longjmp() leaves.

namespace {

// The category of Qt's own JPEG reader, so that its messages read and filter alike.
Q_LOGGING_CATEGORY(jpegMessages, "qt.gui.imageio.jpeg")

constexpr int ReadSize = 64 * 1024;
// Rows decoded between two looks at `stop`: a band of an 8192 pixel wide tile takes a few
// milliseconds.
constexpr int BandRows = 16;

struct JpegTile {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf exit{};
    bool created = false;
    bool stopped = false;
    bool quiet = false;   // while the header is read again: its warnings were given as it was checked
    QIODevice *device = nullptr;
    const std::atomic<bool> *stop = nullptr;
    QImage picture;
    QStringList texts;   // key, value, key, value ...
    QByteArray iccProfile;
    JOCTET buffer[ReadSize];
};

JpegTile &tileOf(j_common_ptr info)
{
    return *static_cast<JpegTile *>(info->client_data);
}

JpegTile &tileOf(j_decompress_ptr info)
{
    return *static_cast<JpegTile *>(info->client_data);
}

void say(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    qCWarning(jpegMessages, "%s", text);
}

[[noreturn]] void stopNow(JpegTile &tile)
{
    tile.stopped = true;
    std::longjmp(tile.exit, 1);
}

void checkStop(JpegTile &tile)
{
    if (*tile.stop)
        stopNow(tile);
}

// The texts, and the colour profile split over APP2 markers, as Qt's reader takes them.
void takeMarkers(JpegTile &tile)
{
    for (jpeg_saved_marker_ptr marker = tile.info.marker_list; marker; marker = marker->next) {
        const auto *data = reinterpret_cast<const char *>(marker->data);
        if (marker->marker == JPEG_COM) {
            const QString text = QString::fromUtf8(data, marker->data_length);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
                tile.texts << QStringLiteral("Description") << text;
            else
                tile.texts << text.left(colon) << text.mid(colon + 2);
        } else if (marker->marker == JPEG_APP0 + 2) {
            if (marker->data_length > 128 + 4 + 14 && std::memcmp(data, "ICC_PROFILE", 12) == 0)
                tile.iccProfile.append(data + 14, marker->data_length - 14);
        }
    }
}

QImage::Format formatFor(const jpeg_decompress_struct &info)
{
    switch (info.output_components) {
    case 1:
        return QImage::Format_Grayscale8;
    case 3:
    case 4:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

// Writes a band of CMYK rows as Qt's reader does: inverted CMYK, as Adobe writes it.
void cmykToRgb(JSAMPARRAY rows, int count, QImage &picture, int firstRow)
{
    for (int i = 0; i < count; ++i) {
        const JSAMPLE *in = rows[i];
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(firstRow + i));
        for (int x = 0; x < picture.width(); ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }
}

} // namespace

extern "C" {

static void exitOnError(j_common_ptr info)
{
    say(info);
    std::longjmp(tileOf(info).exit, 1);
}

static void sayUnlessQuiet(j_common_ptr info)
{
    if (!tileOf(info).quiet)
        say(info);
}

static void lookAtStop(j_common_ptr info)
{
    checkStop(tileOf(info));
}

static void startSource(j_decompress_ptr) {}

static boolean fillBuffer(j_decompress_ptr info)
{
    JpegTile &tile = tileOf(info);
    checkStop(tile);
    const qint64 read = tile.device->read(reinterpret_cast<char *>(tile.buffer), ReadSize);
    tile.source.next_input_byte = tile.buffer;
    if (read > 0) {
        tile.source.bytes_in_buffer = size_t(read);
    } else {
        // The file ends early: an end-of-picture marker is made up, and what decoded shows.
        tile.buffer[0] = JOCTET(0xFF);
        tile.buffer[1] = JOCTET(JPEG_EOI);
        tile.source.bytes_in_buffer = 2;
    }
    return TRUE;
}

static void skipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr &source = tileOf(info).source;
    if (count <= 0)
        return;
    while (count > long(source.bytes_in_buffer)) {
        count -= long(source.bytes_in_buffer);
        fillBuffer(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}

static void endSource(j_decompress_ptr) {}

} // extern "C"

namespace {

// The decoding itself; false when it failed or stopped. Only this frame calls setjmp().
bool decode(JpegTile &tile)
{
    jpeg_decompress_struct &info = tile.info;
    if (setjmp(tile.exit))
        return false;
    jpeg_create_decompress(&info);
    tile.created = true;
    info.client_data = &tile;
    info.src = &tile.source;
    info.progress = &tile.progress;

    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    tile.quiet = true;
    jpeg_read_header(&info, TRUE);
    tile.quiet = false;
    takeMarkers(tile);

    jpeg_calc_output_dimensions(&info);
    const QImage::Format format = formatFor(info);
    if (format == QImage::Format_Invalid
        || !QImageIOHandler::allocateImage(QSize(int(info.output_width), int(info.output_height)), format, &tile.picture))
        return false;
    // Colour rows go straight into the picture's 32-bit pixels, the fourth byte opaque; CMYK
    // rows go through a band of their own.
    const bool direct = info.out_color_space == JCS_RGB || info.output_components == 1;
    if (!direct && (info.out_color_space != JCS_CMYK || info.output_components != 4))
        return false;
    if (info.out_color_space == JCS_RGB)
        info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    JSAMPARRAY band = direct ? nullptr
                             : (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                         info.output_width * JDIMENSION(info.output_components),
                                                         BandRows);

    jpeg_start_decompress(&info);
    uchar *const pixels = tile.picture.bits();
    const qsizetype stride = tile.picture.bytesPerLine();
    JSAMPROW rows[BandRows];
    while (info.output_scanline < info.output_height) {
        checkStop(tile);
        const int first = int(info.output_scanline);
        const int count = std::min(BandRows, int(info.output_height) - first);
        for (int i = 0; i < count; ++i)
            rows[i] = direct ? pixels + (first + i) * stride : band[i];
        for (int done = 0; done < count;) {
            const JDIMENSION read = jpeg_read_scanlines(&info, rows + done, JDIMENSION(count - done));
            if (read == 0)
                return false;
            done += int(read);
        }
        if (!direct)
            cmykToRgb(band, count, tile.picture, first);
    }
    jpeg_finish_decompress(&info);
    if (info.density_unit == 1) {
        tile.picture.setDotsPerMeterX(int(100. * info.X_density / 2.54));
        tile.picture.setDotsPerMeterY(int(100. * info.Y_density / 2.54));
    } else if (info.density_unit == 2) {
        tile.picture.setDotsPerMeterX(int(100. * info.X_density));
        tile.picture.setDotsPerMeterY(int(100. * info.Y_density));
    }
    return true;
}

} // namespace

JpegOutcome decodeJpeg(QIODevice &device, const std::atomic<bool> &stop, QImage &picture)
{
    auto tile = std::make_unique<JpegTile>();
    tile->device = &device;
    tile->stop = &stop;
    tile->info.err = jpeg_std_error(&tile->errors);
    tile->errors.error_exit = exitOnError;
    tile->errors.output_message = sayUnlessQuiet;
    tile->progress.progress_monitor = lookAtStop;
    tile->source.init_source = startSource;
    tile->source.fill_input_buffer = fillBuffer;
    tile->source.skip_input_data = skipInput;
    tile->source.resync_to_restart = jpeg_resync_to_restart;
    tile->source.term_source = endSource;
    tile->info.client_data = tile.get();

    const bool decoded = decode(*tile);
    if (tile->created)
        jpeg_destroy_decompress(&tile->info);
    if (tile->stopped)
        return JpegOutcome::Stopped;
    if (!decoded)
        return JpegOutcome::Failed;

    for (qsizetype i = 0; i + 1 < tile->texts.size(); i += 2)
        tile->picture.setText(tile->texts.at(i), tile->texts.at(i + 1));
    if (!tile->iccProfile.isEmpty())
        tile->picture.setColorSpace(QColorSpace::fromIccProfile(tile->iccProfile));
    picture = std::move(tile->picture);
    return JpegOutcome::Decoded;
}
