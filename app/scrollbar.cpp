/*
 * Turns keys and the wheel into scroll bar moves: ScrollBar gives each arrow, page and end key one
 * slider action whatever its orientation, and WheelPanner moves a pane's two bars by a wheel
 * event, keeping partial notches between events.
 */
#include "scrollbar.h"

#include <QKeyEvent>
#include <QWheelEvent>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ScrollBar::keyPressEvent(QKeyEvent *event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    default: QScrollBar::keyPressEvent(event); return;
    }
    triggerAction(action);
    event->accept();
}

void WheelPanner::pan(const QWheelEvent &wheel, QScrollBar *hBar, QScrollBar *vBar)
{
    QPoint pixels = wheel.pixelDelta();
    QPoint angle = wheel.angleDelta();
    if (wheel.modifiers() & Qt::ShiftModifier) {
        pixels = pixels.transposed();
        angle = angle.transposed();
    }
    // A touchpad's pixel distance, when present, takes precedence over the angle.
    if (!pixels.isNull()) {
        hBar->setValue(hBar->value() - pixels.x());
        vBar->setValue(vBar->value() - pixels.y());
    } else {
        steps(hBar, angle.x(), m_remainderX);
        steps(vBar, angle.y(), m_remainderY);
    }
}

void WheelPanner::steps(QScrollBar *bar, int angle, int &remainder)
{
    // 120 is one notch, three arrow steps; touchpads and fine wheels send parts of it.
    constexpr int PerStep = 120 / 3;
    // A turn the other way drops what was held: with 30 held, -40 gives one step and 0 left.
    if ((remainder > 0 && angle < 0) || (remainder < 0 && angle > 0))
        remainder = 0;
    remainder += angle;
    // Division truncates towards zero: 100 gives 2 steps and 20 left.
    const int steps = remainder / PerStep;
    remainder -= steps * PerStep;
    if (steps != 0)
        bar->setValue(bar->value() - steps * bar->singleStep());
}
