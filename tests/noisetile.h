#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// A JPEG of noise, `side` pixels square: noise packs badly, so a large one takes seconds to
// decode. Progressive, the decoder reads all of it before it writes a row; baseline, it writes
// the rows as it reads.
inline QByteArray noiseJpeg(int side, bool progressive)
{
    QImage noise(side, side, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(noise);
    return out;
}

inline QByteArray progressiveNoiseJpeg(int side)
{
    return noiseJpeg(side, true);
}
