#pragma once

#include <QRect>
#include <QSize>

// The window as designed: its inner area, where its bars stand, what shows of a pane and the
// scroll-maximum rule. Start-up, the zoom, the window, the exporter and the benchmark take
// them from here. A window made larger keeps its controls where they are designed, so nothing
// is ever worked out from the window's live size.
namespace WindowDesign {

inline constexpr QSize Inner{768, 513};
// A scroll bar's breadth: the vertical bars' width, the horizontal bars' height.
inline constexpr int BarBreadth = 17;
inline constexpr QRect VerticalBar{752, 0, BarBreadth, 497};
inline constexpr QRect HorizontalBar{0, 496, 753, BarBreadth};
// What shows of a pane: all that the bars leave free, columns 0 to 751 and rows 0 to 495.
inline constexpr QSize ShownArea{VerticalBar.x(), HorizontalBar.y()};
// The part of a pane that the drag bounds and the keyboard's aim count as visible: the inner
// width less a bar, and the vertical bar's height (751 by 497): a column narrower and a row
// taller than what shows.
inline constexpr int VisibleWidth = Inner.width() - BarBreadth;
inline constexpr int VisibleHeight = VerticalBar.height();
// The overview bars' maxima until start-up sets them, and the tile bars' until a zoom does.
inline constexpr int MapHScrollMax = 1642;
inline constexpr int MapVScrollMax = 1476;
inline constexpr int TileScrollMax = 32767;
// The comment box as start-up sizes it: its comment's characters, each 8 pixels wide, and 9
// pixels of frame and margins, up to 737 pixels; wider than that it takes two lines' height,
// and wider than twice that, three.
inline constexpr int CommentCharacterWidth = 8;
inline constexpr int CommentBoxMargins = 9;
inline constexpr int CommentBoxMaxWidth = 737;
inline constexpr int CommentBoxTwoLines = 35;
inline constexpr int CommentBoxThreeLines = 51;

// The scroll maximum of a pane of `side` pixels on one axis (`inner` the window's inner side
// on it): what lies past the inner area, plus the breadth of the bar that covers its edge.
constexpr double scrollMaximum(double side, int inner)
{
    return side - inner + BarBreadth;
}

} // namespace WindowDesign
