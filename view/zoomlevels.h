#pragma once

#include "geometry/shapelist.h"
#include "spawnpicture.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// The levels a picture can be looked at: 100%, 50%, 25% and the whole picture in what shows of
// a pane, each as an exact fraction, so that a zoom out and back in finds the same place.
struct ZoomLevel {
    qint64 num = 1;
    qint64 den = 1;
    bool whole = false;   // the largest scale at which the whole picture fits what shows of a pane

    bool isFull() const { return num == den; }
    // "100%", "50%", "25%" or "whole".
    QString name() const;
    // The picture's size at this level, at least a pixel each way.
    QSize sizeOf(QSize picture) const;
    // The pixel at this level that the centre of picture pixel `at` falls in.
    QPoint toLevel(QPoint at) const;
    // Picture pixels at `at`, a position at this level (both as reals).
    QPointF toPicture(QPointF at) const;
    // `shape` as drawn at this level: a line through the level's pixels of its ends, a point
    // marker at its full size around its point's pixel.
    PaneShape shapeAt(const PaneShape &shape) const;
};

// A picture's levels, 100% first, each smaller than the one before: 50% and 25% where they
// are larger than the whole picture's level, and that level where the picture does not fit
// at 100% in the 751 by 496 pixels that both show and count as visible.
std::vector<ZoomLevel> zoomLevels(QSize picture);

// The names levels are asked for by: "100", "50", "25" and "whole".
QStringList levelNames();

// The scroll maximum of a pane of `side` pixels at a level (`inner` the window's inner side on
// that axis): nothing to scroll for a picture that fits.
int levelScrollMaximum(int side, int inner);

// Where a pane stands in the window (its left and top, window pixels), kept exactly through
// level changes; the pane itself stands at the bars' whole values.
struct PanePlace {
    double left = 0;
    double top = 0;
};

// The place a pane goes to from level `from` to `to` so that the picture point at window
// position `anchor` stays there. Not held to the bars: a zoom back gives the first place back.
PanePlace zoomedPlace(PanePlace place, QPointF anchor, const ZoomLevel &from, const ZoomLevel &to);

// The bars' values for `place` of a pane of `size`, each held within 0..its level's maximum.
QPoint barValuesAt(PanePlace place, QSize size);

// The centre of the visible area, where the keys zoom about.
QPointF visibleCentre();

// A picture with its shapes at every level it has: 100% as given, the others scaled from it
// once, when first asked for, and kept.
class PictureLevels {
public:
    PictureLevels();
    explicit PictureLevels(SpawnPicture full);

    const std::vector<ZoomLevel> &levels() const { return m_levels; }
    const SpawnPicture &full() const { return m_full; }
    // The picture at level `index` of levels(). Scaling takes the shapes out of the 100%
    // picture and draws them back afterwards, so no second copy of it is made.
    const SpawnPicture &at(size_t index);

    void addShapes(const std::vector<PaneShape> &shapes);
    void removeShapes();

private:
    SpawnPicture m_full;
    std::vector<ZoomLevel> m_levels;
    std::vector<std::optional<SpawnPicture>> m_scaled;   // by level; 100% is m_full
};
