#include "boxframe.h"

#include <QEvent>
#include <QPainter>

void paintBoxFrame(QPainter &painter, const QWidget &box, const QColor &colour)
{
    // The screen pixels of the box: its edges in the window, scaled and rounded.
    const qreal scale = painter.device()->devicePixelRatio();
    const QTransform toDevice = painter.deviceTransform();
    const QPointF topLeft = toDevice.map(QPointF(0, 0));
    const QPointF bottomRight = toDevice.map(QPointF(box.width(), box.height()));
    const QRect device(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                       QPoint(qRound(bottomRight.x()) - 1, qRound(bottomRight.y()) - 1));
    const int width = qMax(1, qRound(scale));
    painter.save();
    // Screen pixels from here on.
    painter.setWorldTransform(toDevice.inverted(), true);
    const QRect inner = device.adjusted(width, width, -width, -width);
    painter.setClipRegion(QRegion(device) - QRegion(inner), Qt::IntersectClip);
    painter.fillRect(device, colour);
    painter.restore();
}

BoxFrame::BoxFrame(QColor colour, QWidget *box)
    : QWidget(box)
    , m_colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(box->rect());
    box->installEventFilter(this);
    raise();
}

void BoxFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBoxFrame(painter, *this, m_colour);
}

bool BoxFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The box is resized for its comment; the frame follows it, above the text.
    if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}
