#pragma once

#include <QImage>

#include <atomic>

class QIODevice;

// How a JPEG tile's decoding ended.
enum class JpegOutcome {
    Decoded,
    Failed,    // the data cannot be decoded, or the picture is over the allocation limit
    Stopped,   // `stop` was set
};

// Decodes the JPEG that `device` holds, from its current position, into `picture` as Qt's own
// JPEG reader would: the same pixels, picture format, texts, colour space and resolution, the
// same warnings (category "qt.gui.imageio.jpeg") and the same allocation limit, so that a cut
// or damaged tile shows what it showed. The rows go a band at a time straight into the
// picture's pixels. `stop` is looked at between bands, between the passes of a progressive
// picture and whenever the file is read: once it is set, the decoder lets go within a band.
JpegOutcome decodeJpeg(QIODevice &device, const std::atomic<bool> &stop, QImage &picture);
