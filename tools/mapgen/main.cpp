// spawnmap-mapgen: paints the placeholder world map and the program icon shipped in
// resources/, and cuts a world map into per-region tiles.
//
//   spawnmap-mapgen world OUTDIR                 -> worldmap.jpg
//   spawnmap-mapgen icons OUTDIR                 -> spawnmap-SIZE.png per size, spawnmap.ico
//   spawnmap-mapgen tiles MAPJPEG OUTDIR [SIZE]  -> C_R.jpg per region
//
// All art is generated procedurally from a fixed seed so the committed
// resources can be regenerated at any time.

#include "geometry/mapgeometry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kMapW = MapPixelWidth, kMapH = MapPixelHeight;
constexpr int kCols = RegionColumns, kRows = RegionRows;
constexpr int kJpegQuality = 80;
constexpr uint32_t kSeed = 0x5BA7'0A9Du;

int fail(const QString &msg)
{
    std::fprintf(stderr, "spawnmap-mapgen: %s\n", qPrintable(msg));
    return 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: spawnmap-mapgen world OUTDIR\n"
                 "       spawnmap-mapgen icons OUTDIR\n"
                 "       spawnmap-mapgen tiles MAPJPEG OUTDIR [SIZE]\n"
                 "  world  paint OUTDIR/worldmap.jpg (%dx%d)\n"
                 "  icons  draw the program icon at each size, OUTDIR/spawnmap-SIZE.png and OUTDIR/spawnmap.ico\n"
                 "  tiles  cut MAPJPEG into %dx%d region tiles OUTDIR/C_R.jpg, SIZE px square (default 512)\n",
                 kMapW, kMapH, kCols, kRows);
    return 2;
}

// The grid's lines on the world map stand at the pixel nearest each exact region edge; which
// pixels belong to a region, for a right-click and for the tiles cut here, is regionRect's.
int colLine(int c) { return int(std::lround(c * double(kMapW) / kCols)); }
int rowLine(int r) { return int(std::lround(r * double(kMapH) / kRows)); }
qint16 regionColumn(int c) { return qint16(FirstRegionColumn + c); }
qint16 regionRow(int r) { return qint16(FirstRegionRow + r); }

// ---- noise -----------------------------------------------------------------
// Integer hashing instead of std::mt19937/std::uniform_* because the latter's
// distributions are not specified bit-exactly across standard libraries.

uint32_t hash3(int x, int y, uint32_t seed)
{
    uint32_t h = seed ^ (uint32_t(x) * 0x8DA6B343u) ^ (uint32_t(y) * 0xD8163841u);
    h ^= h >> 15; h *= 0x2C1B3C6Du;
    h ^= h >> 12; h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, uint32_t seed) { return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f); }
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
float smooth(float e0, float e1, float x) { const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f); return t * t * (3 - 2 * t); }

float valueNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    return mix(mix(lattice(ix, iy, seed), lattice(ix + 1, iy, seed), tx),
               mix(lattice(ix, iy + 1, seed), lattice(ix + 1, iy + 1, seed), tx), ty);
}

// Every octave, the first included, is sampled on a rotated lattice; plain
// value noise otherwise shows its axis-aligned grid as straight
// horizontal/vertical features.
float fbm(float x, float y, int octaves, uint32_t seed, bool ridged = false)
{
    constexpr float c = 0.8f, s = 0.6f;
    float sum = 0, amp = 0.5f, norm = 0;
    const float x0 = 0.89f * x - 0.45f * y, y0 = 0.45f * x + 0.89f * y; // ~27 degrees
    x = x0, y = y0;
    for (int i = 0; i < octaves; ++i) {
        float n = valueNoise(x, y, seed + uint32_t(i) * 0x9E3779B9u);
        if (ridged) {
            // A softened |x| rounds the crests slightly; the exact fold drew
            // long ruler-straight creases in the hillshading.
            const float d = 2 * n - 1;
            n = 1 - std::sqrt(d * d + 0.01f), n *= n;
        }
        sum += amp * n;
        norm += amp;
        amp *= 0.5f;
        const float nx = (c * x - s * y) * 2.03f, ny = (s * x + c * y) * 2.03f;
        x = nx + 17.3f, y = ny - 9.1f;
    }
    return sum / norm;
}

// ---- world map -------------------------------------------------------------

struct Rgb { float r, g, b; };
Rgb lerp(Rgb a, Rgb b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// Elevation in roughly [-0.6, 1]; sea level is 0.
std::vector<float> elevation(int w, int h)
{
    // Continent cores (centre x, y, radius) in units of the map width (the
    // map is 1.447 widths tall), so the layout is designed rather than left to
    // the noise: a few large landmasses and scattered islands, with open sea
    // between them.
    struct Blob { float x, y, r, weight; };
    static constexpr Blob blobs[] = {
        {0.30f, 0.27f, 0.21f, 1.0f}, {0.76f, 0.30f, 0.16f, 1.0f}, {0.32f, 0.74f, 0.24f, 1.0f},
        {0.76f, 0.80f, 0.17f, 1.0f}, {0.24f, 1.20f, 0.15f, 0.9f}, {0.71f, 1.24f, 0.13f, 0.9f},
        {0.56f, 0.53f, 0.05f, 0.7f}, {0.08f, 0.50f, 0.05f, 0.7f}, {0.54f, 1.02f, 0.06f, 0.7f},
        {0.91f, 1.04f, 0.05f, 0.7f}, {0.47f, 1.37f, 0.05f, 0.7f}, {0.90f, 0.08f, 0.05f, 0.7f},
    };
    std::vector<float> out(size_t(w) * size_t(h));
    const float unit = float(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float px = x / unit, py = y / unit;
            // Domain warping bends the round blobs into ragged outlines. Only
            // the blobs are warped: warping the detail noise as well stretches
            // it into parallel streaks that the hillshading exaggerates.
            const float wx = px + 0.28f * (fbm(px * 2.5f, py * 2.5f, 5, kSeed + 11) - 0.5f)
                           + 0.08f * (fbm(px * 8, py * 8, 3, kSeed + 13) - 0.5f);
            const float wy = py + 0.28f * (fbm(px * 2.5f, py * 2.5f, 5, kSeed + 23) - 0.5f)
                           + 0.08f * (fbm(px * 8, py * 8, 3, kSeed + 29) - 0.5f);
            float core = 0;
            for (const Blob &b : blobs) {
                const float d2 = ((wx - b.x) * (wx - b.x) + (wy - b.y) * (wy - b.y)) / (b.r * b.r);
                if (d2 < 1)
                    core = std::max(core, b.weight * (1 - d2) * (1 - d2));
            }
            const float detail = fbm(px * 5, py * 5, 8, kSeed + 37);
            const float land = 0.5f * core + 1.4f * (detail - 0.5f) - 0.17f;
            // Flatten the continents' interiors and let ridged noise raise
            // mountain chains on them; the sea floor keeps the raw value so
            // depth still follows the distance from the coast.
            float e = land;
            if (land > 0) {
                // A low-frequency mask confines mountains to a few ranges.
                const float ranges = smooth(0.4f, 0.6f, fbm(px * 3, py * 3, 3, kSeed + 59));
                const float ridge = fbm(px * 7 + 3.1f, py * 7 - 7.7f, 6, kSeed + 53, true);
                e = 0.25f * land + 0.95f * ridge * ridge * ranges * smooth(0.02f, 0.25f, land);
            }
            // Keep a margin of open water around the map border.
            const float edge = float(std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)));
            e -= 0.5f * (1 - smooth(0, 120, edge));
            out[size_t(y) * size_t(w) + size_t(x)] = e;
        }
    }
    return out;
}

QImage paintTerrain(int w, int h)
{
    const std::vector<float> elev = elevation(w, h);
    auto at = [&](int x, int y) {
        return elev[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    };
    const Rgb deep{14, 38, 84}, open{24, 62, 118}, shallow{62, 128, 166}, sand{201, 186, 138};
    const Rgb lush{72, 118, 58}, dry{150, 146, 92}, hill{122, 104, 74}, rock{128, 122, 116}, snow{236, 238, 242};
    // Light from the north-west, the cartographic convention.
    const float lx = -0.55f, ly = -0.55f, lz = 0.63f;

    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float e = at(x, y);
            const float fx = float(x), fy = float(y);
            Rgb c;
            if (e < 0) {
                const float depth = -e;
                c = lerp(shallow, open, smooth(0.0f, 0.07f, depth));
                c = lerp(c, deep, smooth(0.08f, 0.35f, depth));
                // Two scales of low-amplitude texture: broad swells plus a
                // faint ripple, kept weak so the JPEG stays small.
                const float tex = 0.92f + 0.12f * fbm(fx / 260, fy / 260, 3, kSeed + 71)
                                + 0.06f * fbm(fx / 14, fy / 14, 2, kSeed + 73);
                c = {c.r * tex, c.g * tex, c.b * tex};
            } else {
                const float moist = fbm(fx / 420, fy / 420, 4, kSeed + 89);
                c = lerp(lush, dry, smooth(0.45f, 0.75f, moist));
                c = lerp(sand, c, smooth(0.0f, 0.025f, e));
                c = lerp(c, hill, smooth(0.12f, 0.26f, e));
                c = lerp(c, rock, smooth(0.26f, 0.4f, e));
                c = lerp(c, snow, smooth(0.5f, 0.62f, e));
                // Hillshading from the elevation gradient gives relief.
                const float gx = (at(x + 1, y) - at(x - 1, y)) * 60, gy = (at(x, y + 1) - at(x, y - 1)) * 60;
                const float inv = 1 / std::sqrt(gx * gx + gy * gy + 1);
                const float shade = std::clamp((-gx * lx - gy * ly + lz) * inv / lz, 0.55f, 1.35f);
                const float tex = 0.95f + 0.1f * fbm(fx / 9, fy / 9, 2, kSeed + 97);
                const bool coast = at(x - 1, y) < 0 || at(x + 1, y) < 0 || at(x, y - 1) < 0 || at(x, y + 1) < 0;
                const float k = shade * tex * (coast ? 0.7f : 1.0f);
                c = {c.r * k, c.g * k, c.b * k};
            }
            auto ch = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgb(ch(c.r), ch(c.g), ch(c.b));
        }
    }
    return img;
}

// Light text with a dark halo stays readable over both sea and snow.
void drawLabel(QPainter &p, QPointF baseline, const QString &text, const QFont &font, int alpha)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    p.strokePath(path, QPen(QColor(0, 0, 0, alpha * 2 / 3), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, QColor(255, 255, 255, alpha));
}

QFont labelFont(int pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::DemiBold);
    // Hinting depends on the font backend; disabling it keeps the glyph
    // outlines identical whatever the platform defaults are.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void drawGrid(QImage &img)
{
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    p.setPen(QPen(QColor(235, 240, 255, 70), 1));
    for (int c = 0; c <= kCols; ++c) {
        const int x = std::min(colLine(c), w - 1);
        p.drawLine(x, 0, x, h - 1);
    }
    for (int r = 0; r <= kRows; ++r) {
        const int y = std::min(rowLine(r), h - 1);
        p.drawLine(0, y, w - 1, y);
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont(13);
    const int ascent = QFontMetrics(font).ascent();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            drawLabel(p, QPointF(colLine(c) + 5, rowLine(r) + 4 + ascent), regionName(regionColumn(c), regionRow(r)), font, 200);
}

// ---- icon ------------------------------------------------------------------
// Each size is drawn for itself rather than scaled from another, so every one is sharp.

constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// The icon at `size` pixels square: a map tile with a territory outline and a spawn marker
// (a red cross in a green ring). Strokes are whole pixels wide and lie on pixel centres, so
// that the small sizes stay sharp.
QImage drawIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 32.0;
    const qreal line = qMax(1.0, std::round(unit));
    const auto snap = [&](qreal v) { return std::floor(v) + (int(line) % 2 ? 0.5 : 0.0); };

    // The tile: dark blue, rounded, with a lighter rim.
    const qreal radius = qMax(2.0, 5 * unit);
    QRectF tile(0.5 * line, 0.5 * line, size - line, size - line);
    QLinearGradient ground(0, 0, 0, size);
    ground.setColorAt(0, QColor(28, 70, 110));
    ground.setColorAt(1, QColor(14, 40, 72));
    painter.setPen(QPen(QColor(90, 150, 190), line));
    painter.setBrush(ground);
    painter.drawRoundedRect(tile, radius, radius);

    // Grid lines of the regions, from 24 pixels up.
    if (size >= 24) {
        painter.setPen(QPen(QColor(60, 110, 150), qMax(1.0, std::round(unit / 2))));
        for (int i = 1; i < 4; ++i) {
            const qreal at = snap(size * i / 4.0);
            painter.drawLine(QPointF(at, 2 * line), QPointF(at, size - 2 * line));
            painter.drawLine(QPointF(2 * line, at), QPointF(size - 2 * line, at));
        }
    }

    // A territory outline around the marker.
    if (size >= 32) {
        QPainterPath outline;
        outline.moveTo(6 * unit, 10 * unit);
        outline.lineTo(17 * unit, 5 * unit);
        outline.lineTo(27 * unit, 11 * unit);
        outline.lineTo(25 * unit, 25 * unit);
        outline.lineTo(10 * unit, 27 * unit);
        outline.closeSubpath();
        painter.setPen(QPen(QColor(0, 230, 0), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(0, 200, 0, 40));
        painter.drawPath(outline);
    }

    // The marker: a green ring with a red cross, centred on a pixel.
    const qreal centre = snap(size / 2.0);
    const qreal ring = size >= 32 ? 8 * unit : size * 0.34;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 255, 0), line));
    painter.drawEllipse(QPointF(centre, centre), ring, ring);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal arm = ring * 0.75;
    painter.fillRect(QRectF(centre - arm, centre - line / 2, 2 * arm, line), QColor(255, 0, 0));
    painter.fillRect(QRectF(centre - line / 2, centre - arm, line, 2 * arm), QColor(255, 0, 0));
    return icon;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico file with every picture stored as PNG, as Windows reads it since Vista.
QByteArray icoOf(const QList<QImage> &images)
{
    QByteArray header(6, '\0'), directory, data;
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), header.data() + 4);
    quint32 offset = quint32(6 + 16 * images.size());
    for (const QImage &image : images) {
        const QByteArray png = pngOf(image);
        QByteArray entry(16, '\0');
        entry[0] = char(image.width() >= 256 ? 0 : image.width());
        entry[1] = char(image.height() >= 256 ? 0 : image.height());
        qToLittleEndian<quint16>(1, entry.data() + 4);    // colour planes
        qToLittleEndian<quint16>(32, entry.data() + 6);   // bits per pixel
        qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        offset += quint32(png.size());
        directory += entry;
        data += png;
    }
    return header + directory + data;
}

std::optional<QString> writeImage(const QImage &img, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    if (qstrcmp(format, "jpg") == 0) {
        writer.setQuality(kJpegQuality);
        // Baseline, not progressive: simplest for every consumer.
        writer.setProgressiveScanWrite(false);
        writer.setOptimizedWrite(false);
    }
    if (!writer.write(img))
        return QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
    return std::nullopt;
}

bool makeDir(const QString &dir) { return QDir().mkpath(dir); }

int runWorld(const QString &outDir)
{
    if (!makeDir(outDir))
        return fail(QStringLiteral("cannot create directory %1").arg(outDir));
    QImage map = paintTerrain(kMapW, kMapH);
    drawGrid(map);
    const QDir dir(outDir);
    if (auto err = writeImage(map, dir.filePath(QStringLiteral("worldmap.jpg")), "jpg"))
        return fail(*err);
    std::printf("wrote %s\n", qPrintable(dir.filePath(QStringLiteral("worldmap.jpg"))));
    return 0;
}

int runIcons(const QString &outDir)
{
    if (!makeDir(outDir))
        return fail(QStringLiteral("cannot create directory %1").arg(outDir));
    const QDir dir(outDir);
    QList<QImage> images;
    for (int size : kIconSizes) {
        images << drawIcon(size);
        if (auto err = writeImage(images.last(), dir.filePath(QStringLiteral("spawnmap-%1.png").arg(size)), "png"))
            return fail(*err);
    }
    QFile ico(dir.filePath(QStringLiteral("spawnmap.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icoOf(images)) < 0)
        return fail(QStringLiteral("cannot write %1").arg(ico.fileName()));
    std::printf("wrote %zu icon sizes and %s\n", std::size(kIconSizes), qPrintable(ico.fileName()));
    return 0;
}

int runTiles(const QString &mapPath, const QString &outDir, int size)
{
    QImageReader reader(mapPath);
    const QImage map = reader.read().convertToFormat(QImage::Format_RGB32);
    if (map.isNull())
        return fail(QStringLiteral("cannot read %1: %2").arg(mapPath, reader.errorString()));
    // Tiles are cut where a right-click on the viewer's map tells regions apart, so the map
    // must be the viewer's.
    if (map.width() != kMapW || map.height() != kMapH)
        return fail(QStringLiteral("%1 is %2x%3 pixels; the world map is %4x%5")
                        .arg(mapPath).arg(map.width()).arg(map.height()).arg(kMapW).arg(kMapH));
    if (!makeDir(outDir))
        return fail(QStringLiteral("cannot create directory %1").arg(outDir));

    const QDir dir(outDir);
    const QFont font = labelFont(std::max(10, size / 24));
    const QFontMetrics fm(font);
    int written = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const QRect src = regionRect(regionColumn(c), regionRow(r));
            QImage tile = map.copy(src).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QString name = regionName(regionColumn(c), regionRow(r));
            {
                // Bottom-right, since the top-left already shows the world
                // map's own (upscaled) label for this cell.
                QPainter p(&tile);
                p.setRenderHint(QPainter::Antialiasing);
                const int margin = std::max(3, size / 64);
                drawLabel(p, QPointF(size - margin - fm.horizontalAdvance(name), size - margin - fm.descent()),
                          name, font, 150);
            }
            if (auto err = writeImage(tile, regionTilePath(outDir, regionColumn(c), regionRow(r)), "jpg"))
                return fail(*err);
            ++written;
        }
    }
    std::printf("wrote %d tiles (%dx%d) to %s\n", written, size, size, qPrintable(QDir(outDir).absolutePath()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A generator never shows a window; don't require a display server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // needed for font rendering
    const QStringList args = app.arguments();

    if (args.size() == 3 && args[1] == QLatin1String("world"))
        return runWorld(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("icons"))
        return runIcons(args[2]);
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("tiles")) {
        int size = 512;
        if (args.size() == 5) {
            bool ok = false;
            size = args[4].toInt(&ok);
            if (!ok || size < 16 || size > 8192) {
                fail(QStringLiteral("SIZE must be an integer from 16 to 8192, got '%1'").arg(args[4]));
                return usage();
            }
        }
        return runTiles(args[2], args[3], size);
    }
    if (args.size() >= 2 && args[1] != QLatin1String("world") && args[1] != QLatin1String("icons")
        && args[1] != QLatin1String("tiles"))
        fail(QStringLiteral("unknown mode '%1'").arg(args[1]));
    else
        fail(QStringLiteral("wrong number of arguments"));
    return usage();
}
