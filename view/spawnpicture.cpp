/*
 * Keeps a picture with shapes drawn into its pixels while remembering, per 64-pixel block, what
 * each covered pixel held before any shape touched it. That memory lets the shape-free picture be
 * restored in place or copied out. drawIn() is the only writer of that memory, removeShapes() uses
 * it up and addShapes() builds it again. scaledWithoutShapes() relies on that cycle to get a clean
 * picture to scale before redrawing the shapes.
 */
#include "spawnpicture.h"

#include "geometry/shapepixels.h"
#include "windowdesign.h"

#include <algorithm>

SpawnPicture::SpawnPicture(QImage picture, const std::vector<PaneShape> &shapes)
{
    // Painted often and drawn into: in the format the screen takes without conversion. JPEGs
    // decode to it.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied
        && !picture.isNull())
        picture.convertTo(QImage::Format_RGB32);
    // Every later pixel access treats a scan line as QRgb words, which holds for both formats kept
    // here.
    m_image = std::move(picture);
    // One slot per block, with each side rounded up so partial edge blocks get one: a 1000 by 700
    // picture has 16 by 11, 176 slots, all empty until a shape draws there.
    m_cleanBlocks.resize(size_t((m_image.width() + BlockSize - 1) / BlockSize)
                         * size_t((m_image.height() + BlockSize - 1) / BlockSize));
    addShapes(shapes);
}

void SpawnPicture::addShapes(const std::vector<PaneShape> &shapes)
{
    // Shapes are drawn in list order, so where they overlap the later one's colour is the one
    // left.
    for (const PaneShape &shape : shapes)
        drawIn(shape);
    m_shapes.insert(m_shapes.end(), shapes.begin(), shapes.end());
}

void SpawnPicture::removeShapes()
{
    const int blocksPerRow = (m_image.width() + BlockSize - 1) / BlockSize;
    for (size_t index = 0; index < m_cleanBlocks.size(); ++index) {
        // Moving the block out leaves its slot empty, so the next drawing records fresh originals
        // instead of adding to these.
        const std::unique_ptr<CleanBlock> block = std::move(m_cleanBlocks[index]);
        if (!block)
            continue;
        const QPoint corner(int(index % size_t(blocksPerRow)) * BlockSize, int(index / size_t(blocksPerRow)) * BlockSize);
        if (block->whole.isNull()) {
            // Each listed colour is the one from before the first shape touched that pixel, so the
            // order of restoring does not matter.
            for (const auto &[at, was] : block->pixels)
                reinterpret_cast<QRgb *>(m_image.scanLine(corner.y() + at / BlockSize))[corner.x() + at % BlockSize] = was;
            continue;
        }
        // Edge blocks reach past the picture; only the part inside it is copied back.
        const QRect part = QRect(corner, QSize(BlockSize, BlockSize)) & m_image.rect();
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(block->whole.constScanLine(y - corner.y())), part.width(),
                        reinterpret_cast<QRgb *>(m_image.scanLine(y)) + corner.x());
    }
    m_shapes.clear();
}

void SpawnPicture::drawIn(const PaneShape &shape)
{
    if (m_image.isNull())
        return;
    const QRect bounds = m_image.rect();
    const QRgb colour = fromBgr(shape.colour);
    const int blocksPerRow = (m_image.width() + BlockSize - 1) / BlockSize;
    const auto plot = [&](int x, int y) {
        // Shapes may reach past the picture; those pixels are neither drawn nor recorded.
        if (!bounds.contains(x, y))
            return;
        QRgb &pixel = reinterpret_cast<QRgb *>(m_image.scanLine(y))[x];
        // Kept whatever the screen's scale now: the window may yet be moved to a scaled screen.
        std::unique_ptr<CleanBlock> &clean = m_cleanBlocks[size_t(y / BlockSize) * size_t(blocksPerRow) + size_t(x / BlockSize)];
        if (!clean)
            clean = std::make_unique<CleanBlock>();
        // Offset within the block: pixel (130, 70) lies in block column 2, row 1, at (70 % 64) *
        // 64 + 130 % 64 = 386.
        const auto offset = quint16((y % BlockSize) * BlockSize + x % BlockSize);
        // Only a pixel's first cover is recorded, so a second shape over it still leaves the
        // picture's own colour to restore; once the whole block is kept, nothing more needs
        // recording.
        if (clean->whole.isNull() && !clean->kept.test(offset)) {
            clean->kept.set(offset);
            clean->pixels.emplace_back(offset, pixel);
            // The list turns into a full copy as soon as its bytes outgrow the block's own pixels,
            // 64 * 64 * 4 = 16384.
            if (clean->pixels.size() * sizeof(clean->pixels[0]) > size_t(BlockSize) * BlockSize * sizeof(QRgb)) {
                const QPoint corner(x / BlockSize * BlockSize, y / BlockSize * BlockSize);
                // The copy holds what shapes already drew, so the listed originals, this pixel's
                // included, are written back into it before the list is dropped.
                clean->whole = m_image.copy(QRect(corner, QSize(BlockSize, BlockSize)));
                for (const auto &[at, was] : clean->pixels)
                    reinterpret_cast<QRgb *>(clean->whole.scanLine(at / BlockSize))[at % BlockSize] = was;
                clean->pixels = {};
            }
        }
        pixel = colour;
    };
    forEachShapePixel(shape, plot);
}

QImage SpawnPicture::withoutShapes(const QRect &area) const
{
    // Expects `area` inside the picture, since the block range comes straight from its edges; the
    // copy still holds shapes until the kept originals overwrite them.
    QImage clean = m_image.copy(area);
    const int blocksPerRow = (m_image.width() + BlockSize - 1) / BlockSize;
    for (int by = area.top() / BlockSize; by <= area.bottom() / BlockSize; ++by)
        for (int bx = area.left() / BlockSize; bx <= area.right() / BlockSize; ++bx) {
            const CleanBlock *block = m_cleanBlocks[size_t(by) * size_t(blocksPerRow) + size_t(bx)].get();
            if (!block)
                continue;
            const QPoint corner(bx * BlockSize, by * BlockSize);
            if (block->whole.isNull()) {
                for (const auto &[at, was] : block->pixels) {
                    const QPoint p = corner + QPoint(at % BlockSize, at / BlockSize);
                    if (area.contains(p))
                        reinterpret_cast<QRgb *>(clean.scanLine(p.y() - area.top()))[p.x() - area.left()] = was;
                }
                continue;
            }
            // Only the overlap of block and area is copied, shifted from block coordinates to area
            // coordinates.
            const QRect part = QRect(corner, QSize(BlockSize, BlockSize)) & area;
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::copy_n(reinterpret_cast<const QRgb *>(block->whole.constScanLine(y - corner.y())) + (part.left() - corner.x()),
                            part.width(), reinterpret_cast<QRgb *>(clean.scanLine(y - area.top())) + (part.left() - area.left()));
        }
    return clean;
}

QImage SpawnPicture::scaledWithoutShapes(QSize size)
{
    // Copied first, because removeShapes() clears the list that addShapes() needs for the redraw.
    const std::vector<PaneShape> shapes = m_shapes;
    removeShapes();
    QImage scaled = m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    addShapes(shapes);
    return scaled;
}

QImage SpawnPicture::shownFrom(QPoint topLeft) const
{
    // What shows, not navigation's visible area, a column narrower and a row taller.
    return m_image.copy(QRect(topLeft, WindowDesign::ShownArea) & m_image.rect());
}
