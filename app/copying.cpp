/*
 * Copies from the window to the clipboard and answers tooltips over the two picture panes. The
 * constructor adds two window shortcuts and filters both panes' events. Each shortcut does nothing
 * while the window is stopped or shows no pane. The copied position and the tooltip both go
 * through worldAt(), which turns a pane point into its picture pixel at the pane's level, then
 * into world units: by the map's rule on Picture1 and by the tile's on the other pane.
 */
#include "copying.h"

#include "commentbox.h"
#include "form1.h"
#include "picturepane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QToolTip>

namespace {

// World units of position `at` of `pane`, at the level it shows.
QPointF worldAt(const Form1 &form, const PicturePane *pane, QPointF at)
{
    const QPointF pixel = pane->level().toPicture(at);
    return pane == form.Picture1 ? form.state().worldAtMapPixel(pixel) : form.state().worldAtTilePixel(pixel);
}

} // namespace

Copying::Copying(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), &form), &QShortcut::activated, this, [this] {
        // Selected comment text wins only while the box has the focus; otherwise the shown picture
        // is copied.
        if (m_form.Text1->hasFocus() && m_form.Text1->textCursor().hasSelection())
            m_form.Text1->copy();
        else if (!m_form.isStopped() && m_form.shownPane())
            QGuiApplication::clipboard()->setImage(visiblePicture(m_form));
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &form), &QShortcut::activated, this, [this] {
        if (!m_form.isStopped() && m_form.shownPane())
            QGuiApplication::clipboard()->setText(pointerPosition(m_form));
    });
    form.Picture1->installEventFilter(this);
    form.Picture2->installEventFilter(this);
}

bool Copying::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The filter is installed only on the two panes, so the cast holds. Returning true keeps
        // the pane's own tooltip from showing.
        auto *pane = static_cast<PicturePane *>(watched);
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), pointerText(m_form, pane, help->pos()), pane);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QImage visiblePicture(const Form1 &form)
{
    const PicturePane *pane = form.shownPane();
    // The bars set the pane to minus their value, so -pos() is the picture point at the visible
    // area's corner.
    return pane->picture().shownFrom(-pane->pos());
}

QString pointerPosition(const Form1 &form)
{
    const PicturePane *pane = form.shownPane();
    // pointedAt() is in window coordinates and falls back to the visible centre; it is mapped into
    // the pane before conversion.
    const QPointF world = worldAt(form, pane, pane->mapFrom(&form, form.pointedAt()));
    return QStringLiteral("%1, %2").arg(qRound64(world.x())).arg(qRound64(world.y()));
}

QString pointerText(const Form1 &form, const PicturePane *pane, QPointF at)
{
    const QPointF world = worldAt(form, pane, at);
    const QPointF pixel = pane->level().toPicture(at);
    // The map names the region from the tile column and row under the pixel; the tile pane names
    // its open tile.
    const QString region = pane == form.Picture1 ? regionName(TileColumnAt(float(pixel.x())), TileRowAt(float(pixel.y())))
                                                 : form.tileName();
    QString text = QStringLiteral("X %1, Y %2 \u00b7 region %3").arg(qRound64(world.x())).arg(qRound64(world.y())).arg(region);
    // Zoomed out, the level too.
    if (!pane->level().isFull())
        text += QStringLiteral(" \u00b7 ") + pane->level().name();
    return text;
}
