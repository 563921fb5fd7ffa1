// The zoom levels as the window carries them out: Ctrl+wheel and a pinch about the pointer,
// Ctrl+minus, Ctrl+plus and Ctrl+0 about the centre of the view.
#include "form1.h"

#include "picturepane.h"
#include "view/dragrules.h"
#include "view/windowdesign.h"

#include <QCursor>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

void Form1::stepLevel(int steps, QPointF anchor)
{
    PicturePane *pane = shownPane();
    if (!pane || steps == 0 || m_stopped || m_zooming || !isVisible())
        return;
    // Deeper levels come later in the list: out is a step forwards.
    const auto last = qint64(pane->levels().size()) - 1;
    const qint64 index = std::clamp<qint64>(qint64(pane->levelIndex()) - steps, 0, last);
    showLevel(pane, size_t(index), anchor);
}

void Form1::fullLevel()
{
    if (PicturePane *pane = shownPane(); pane && !m_stopped && !m_zooming && isVisible())
        showLevel(pane, 0, visibleCentre());
}

void Form1::showLevel(PicturePane *pane, size_t index, QPointF anchor)
{
    if (index == pane->levelIndex())
        return;
    const bool onMap = pane == Picture1;
    QScrollBar *hBar = onMap ? HScroll1 : HScroll2;
    QScrollBar *vBar = onMap ? VScroll1 : VScroll2;
    ExactPlace &exact = onMap ? m_mapPlace : m_tilePlace;
    // About a point outside the view (the window made larger, the bars), the nearest in it.
    anchor = QPointF(std::clamp<qreal>(anchor.x(), 0, WindowDesign::VisibleWidth),
                     std::clamp<qreal>(anchor.y(), 0, WindowDesign::VisibleHeight));
    // From the exact place the last change left, when it was about the same point and the pane
    // has not been panned since; else from where the pane shows, so that the picture point
    // under the pointer now is the one kept.
    PanePlace place{double(pane->pos().x()), double(pane->pos().y())};
    if (pane->pos() == exact.at && anchor == exact.anchor)
        place = exact.place;
    const ZoomLevel from = pane->level();
    pane->setLevel(index);
    const ZoomLevel &to = pane->level();
    exact.place = zoomedPlace(place, anchor, from, to);
    // At 100% the pane takes the size start-up and the zoom give it.
    const QSize size = !to.isFull() ? to.sizeOf(pane->image().size())
                       : onMap      ? QSize(m_state.MapWidth, m_state.MapHeight)
                                    : Image1->size();
    pane->resize(size);
    hBar->setMaximum(levelScrollMaximum(size.width(), WindowDesign::Inner.width()));
    vBar->setMaximum(levelScrollMaximum(size.height(), WindowDesign::Inner.height()));
    const QPoint values = barValuesAt(exact.place, size);
    vBar->setValue(values.y());
    hBar->setValue(values.x());
    // A bar already at its value moves nothing.
    pane->setLeft(float(-hBar->value()));
    pane->setTop(float(-vBar->value()));
    exact.at = pane->pos();
    exact.anchor = anchor;
    // A tooltip open over the pane speaks of the level left.
    QToolTip::hideText();
    // A drag under way goes on from the picture point now under the pointer.
    if (m_state.Dragging == -1) {
        const QPointF at = pane->mapFromGlobal(QCursor::pos());
        guarded([&] { startDrag(m_state, float(at.x()), float(at.y())); });
    }
}

void Form1::zoomByWheel(const QWheelEvent &wheel)
{
    // 120 is a notch; a fine wheel and a touchpad's pinch (sent as Ctrl+wheel on Windows) send
    // parts of one.
    constexpr int Notch = 120;
    const int angle = wheel.angleDelta().y() != 0 ? wheel.angleDelta().y() : wheel.angleDelta().x();
    if ((m_zoomWheel > 0 && angle < 0) || (m_zoomWheel < 0 && angle > 0))
        m_zoomWheel = 0;
    m_zoomWheel += angle;
    const int notches = m_zoomWheel / Notch;
    m_zoomWheel -= notches * Notch;
    stepLevel(notches, mapFromGlobal(wheel.globalPosition()));
}

void Form1::zoomByPinch(double scaleChange, QPointF at)
{
    // A step once the fingers have spread or closed by a factor of about 1.4 (half a doubling).
    constexpr double Step = 0.5;
    if (scaleChange <= -1)
        return;
    const double turn = std::log2(1 + scaleChange);
    if ((m_zoomPinch > 0 && turn < 0) || (m_zoomPinch < 0 && turn > 0))
        m_zoomPinch = 0;
    m_zoomPinch += turn;
    const int steps = int(m_zoomPinch / Step);
    m_zoomPinch -= steps * Step;
    stepLevel(steps, mapFromGlobal(at));
}
