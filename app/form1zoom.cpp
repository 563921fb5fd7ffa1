#include "form1.h"

#include "picturepane.h"
#include "reporter.h"
#include "zoomwait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>

#include <optional>

// The region zoom as the window carries it out, and the switch between the map and a tile.

namespace {

const QString HintZoomOut = QStringLiteral("Zoom Out ( click derecho )");
const QString HintZoomIn = QStringLiteral("Zoom In ( click derecho )");

} // namespace

void Form1::zoomReporting(float X, float Y)
{
    // A tile the viewer cannot show is reported, and the overview stays. The box takes the
    // mouse: the left release that would end a drag goes to it, so the report ends the drag.
    try {
        openTile(TileColumnAt(X), TileRowAt(Y));
    } catch (const SpawnError &error) {
        endDrag();
        m_reporter.error(error.report());
    }
}

void Form1::keyboardZoom()
{
    if (m_stopped)
        return;
    if (Picture2->isVisible()) {
        returnToOverview();
        return;
    }
    if (!Picture1->isVisible())
        return;
    const QPoint onMap = Picture1->mapFrom(this, pointedAt());
    zoomReporting(float(onMap.x()), float(onMap.y()));
}

bool Form1::openTile(qint16 column, qint16 row)
{
    // The release of a button held as the zoom began reaches its control during the wait:
    // a right button's, on the map, starts no zoom of its own.
    if (m_zooming)
        return false;
    m_zooming = true;
    bool busy = false;
    const auto restorePointer = qScopeGuard([&] {
        m_zooming = false;
        if (busy)
            QGuiApplication::restoreOverrideCursor();
    });
    // What cannot be shown is found before the view switches: the overview stays as it was.
    ZoomWait waited;
    const auto beforeDecoding = [&] {
        // A big tile takes seconds to decode: the pointer says so until the tile is shown or
        // the report comes.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
        // The last tile, hidden since the return, goes before the next is decoded: two large
        // tiles are never held at once.
        if (!Picture2->isVisible())
            Picture2->setPicture(QImage());
    };
    // The tile is worked out for the window as designed: its bars reach the tile's last column
    // and row in a window made larger too.
    std::optional<ZoomedTile> tile = openRegionTile(m_state, column, row, m_mapsFolder, graphPath(), beforeDecoding,
                                                    [&](TileDecoding &decoding) {
                                                        waited = waitForTile(this, decoding);
                                                        return !waited.givenUp;
                                                    });
    // The zoom took the anchors a drag works from: a drag still under way would pan from them.
    if (waited.givenUp)
        endDrag();
    if (waited.closeAsked)
        close();
    if (!tile)
        return false;
    showTile(std::move(*tile));
    return true;
}

void Form1::showTile(ZoomedTile tile)
{
    m_state = tile.state;
    QWidget *const focused = focusWidget();
    Picture1->hide();
    HScroll1->hide();
    VScroll1->hide();
    HScroll2->show();
    VScroll2->show();
    Text2->setText(HintZoomOut);
    Image1->resize(tile.picture.size());
    Picture2->setPicture(std::move(tile.picture), std::move(tile.shapes));
    Picture2->setLeft(0);
    Picture2->setTop(0);
    HScroll2->setValue(0);
    VScroll2->setValue(0);
    Picture2->resize(Image1->width(), Image1->height());
    // A tile smaller than the visible area leaves the range at 0..0, so the bar cannot pull
    // the pane away from the corner.
    HScroll2->setRange(0, tile.hScrollMax);
    VScroll2->setRange(0, tile.vScrollMax);
    m_tileName = tile.name;
    Picture2->setAccessibleName(QStringLiteral("Region tile ") + m_tileName);
    Picture2->show();
    afterViewSwitch(focused, {{HScroll1, HScroll2}, {VScroll1, VScroll2}, {Picture1, Picture2}});
}

void Form1::afterViewSwitch(QWidget *focused, std::initializer_list<std::pair<QWidget *, QWidget *>> counterparts)
{
    // The hidden pane lost its mouse grab: the left release that would end its drag never comes.
    endDrag();
    // The keys go on panning what is shown.
    for (const auto &[hidden, shown] : counterparts) {
        if (focused == hidden)
            shown->setFocus(Qt::OtherFocusReason);
    }
}

void Form1::returnToOverview()
{
    QWidget *const focused = focusWidget();
    Picture2->hide();
    Picture1->show();
    HScroll1->show();
    VScroll1->show();
    HScroll2->hide();
    VScroll2->hide();
    Text2->setText(HintZoomIn);
    afterViewSwitch(focused, {{HScroll2, HScroll1}, {VScroll2, VScroll1}, {Picture2, Picture1}});
}
