// spawnmap-icongen: draws the program icon at every size that Windows and the desktops ask
// for, each drawn for its own size rather than scaled from another, and writes them as PNG
// files and as one .ico file holding them all.
//
//   spawnmap-icongen OUT_DIR   writes OUT_DIR/spawnmap-SIZE.png and OUT_DIR/spawnmap.ico
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int Sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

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

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: spawnmap-icongen OUT_DIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QList<QImage> images;
    for (int size : Sizes) {
        images << drawIcon(size);
        if (!images.last().save(out.filePath(QStringLiteral("spawnmap-%1.png").arg(size)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(QStringLiteral("spawnmap-%1.png").arg(size))));
            return 1;
        }
    }
    QFile ico(out.filePath(QStringLiteral("spawnmap.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icoOf(images)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ico.fileName()));
        return 1;
    }
    return 0;
}
