/*
 * Drag rules kept on the shared window state: startDrag sets Dragging and anchors the pointer,
 * dragStep moves the pane from that anchor on each axis, and endDrag resets Dragging.
 */
#include "dragrules.h"

#include "geometry/round16.h"

void startDrag(WindowState &state, float X, float Y)
{
    state.Dragging = -1;
    state.AnchorX = roundTo16(X, QStringLiteral("a drag anchor"));
    state.AnchorY = roundTo16(Y, QStringLiteral("a drag anchor"));
}

DragStep dragStep(WindowState &state, float left, float top, float boundX, float boundY, float X, float Y)
{
    const QString anchor = QStringLiteral("a drag anchor");
    DragStep step{left, top};
    // With anchor 100, X 110 and left -50, newLeft is -40.
    const float newLeft = X - state.AnchorX + left;
    if (newLeft > 0 || newLeft < -boundX)
        state.AnchorX = roundTo16(X, anchor);
    else
        step.left = newLeft;
    const float newTop = Y - state.AnchorY + top;
    if (newTop > 0 || newTop < -boundY)
        state.AnchorY = roundTo16(Y, anchor);
    else
        step.top = newTop;
    // The bar values are the negated position, and the vertical one is rounded first, so its
    // overflow is raised before the horizontal one's.
    step.vValue = roundTo16(-step.top, QStringLiteral("a scroll value"));
    step.hValue = roundTo16(-step.left, QStringLiteral("a scroll value"));
    return step;
}

void endDrag(WindowState &state)
{
    state.Dragging = 0;
}
