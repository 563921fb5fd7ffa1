#include "form1.h"

#include "commentbox.h"
#include "picturepane.h"
#include "programicon.h"
#include "reporter.h"
#include "saving.h"
#include "scrollbar.h"
#include "copying.h"
#include "view/dragrules.h"
#include "view/windowdesign.h"
#include "zoomwait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <optional>
#include <utility>

namespace {

// Overview drag bounds: the map's size less the visible area.
constexpr float MapDragBoundX = MapPixelWidth - WindowDesign::VisibleWidth;
constexpr float MapDragBoundY = MapPixelHeight - WindowDesign::VisibleHeight;

const QString HintZoomOut = QStringLiteral("Zoom Out ( click derecho )");
const QString HintZoomIn = QStringLiteral("Zoom In ( click derecho )");

// The window system reads "[*]" in a title as the modified-document mark; doubled, it
// shows as written.
QString literalTitle(QString title)
{
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

Form1::Form1(QStringList arguments, QString graphPath, Reporter &reporter, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_graphPath(std::move(graphPath))
    , m_reporter(reporter)
{
    // Every window of the program carries its icon; none is shown before this.
    QApplication::setWindowIcon(programIcon());
    createControls();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::connectHandlers()
{
    // valueChanged comes both for a new value and, with tracking, while the thumb is dragged.
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(VScroll1, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
    connect(HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(VScroll2, &QScrollBar::valueChanged, this, &Form1::VScroll2_Change);
    connect(Picture1, &PicturePane::mouseDown, this, &Form1::Picture1_MouseDown);
    connect(Picture1, &PicturePane::mouseMove, this, &Form1::Picture1_MouseMove);
    connect(Picture1, &PicturePane::mouseUp, this, &Form1::Picture1_MouseUp);
    connect(Picture2, &PicturePane::mouseDown, this, &Form1::Picture2_MouseDown);
    connect(Picture2, &PicturePane::mouseMove, this, &Form1::Picture2_MouseMove);
    connect(Picture2, &PicturePane::mouseUp, this, &Form1::Picture2_MouseUp);
    // A click on a pane takes the keyboard from the comment box (or from the pane, reached with
    // Tab), as the platform's panes do, and gives it to the view's horizontal bar, where it is
    // at start: the arrows pan again. A bar of the view that has it keeps it.
    const auto keysToBars = [this](QScrollBar *hBar, QScrollBar *vBar) {
        if (focusWidget() != hBar && focusWidget() != vBar)
            hBar->setFocus(Qt::MouseFocusReason);
    };
    connect(Picture1, &PicturePane::mouseDown, this, [=, this] { keysToBars(HScroll1, VScroll1); });
    connect(Picture2, &PicturePane::mouseDown, this, [=, this] { keysToBars(HScroll2, VScroll2); });
    // The wheel pans the shown pane wherever the pointer is over the window: over the bars
    // and the boxes too, not by the bars' own steps.
    for (QWidget *control : std::initializer_list<QWidget *>{Picture1->parentWidget(), Picture1, Picture2, HScroll1, VScroll1, HScroll2,
                                                             VScroll2, Text1, Text1->viewport(), Text2, Frame1})
        control->installEventFilter(this);

    // Zoom and return without a mouse.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &Form1::keyboardZoom);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (Picture2->isVisible() && !m_stopped)
            returnToOverview();
    });
    // The zoom levels from the keys, about the centre of the view.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { stepLevel(1, visibleCentre()); });
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, this, [this] { stepLevel(-1, visibleCentre()); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this), &QShortcut::activated, this, &Form1::fullLevel);
    // Copying the view and the pointer's world position, and the panes' tooltips.
    new Copying(*this);
    // Saving the shown pane's picture.
    new Saving(*this);
}

int Form1::Form_Load(const WorldMapSource &worldMap)
{
    const SpawnReading spawn = readSpawn(m_state, m_arguments, graphPath());
    try {
        Picture1->setPicture(worldMap());
    } catch (const SpawnError &error) {
        m_reporter.error(error.report());
        return 1;
    }
    return showSpawn(spawn);
}

int Form1::showSpawn(const SpawnReading &spawn)
{
    switch (spawn.outcome) {
    case SpawnOutcome::NotFromBrowser:
        m_reporter.launchMessage(launchMessageText());
        return exitStatus(spawn.outcome);
    case SpawnOutcome::Refused:
        if (isVisible()) {
            m_reporter.error(spawn.report);
            return exitStatus(spawn.outcome);
        }
        // Start-up: a spawn handed over while the box is open closes it and takes its place.
        m_reportingStartup = true;
        m_reporter.error(spawn.report);
        m_reportingStartup = false;
        if (!std::exchange(m_handOverPending, false))
            return exitStatus(spawn.outcome);
        m_state = WindowState();
        return showSpawn(readSpawn(m_state, m_arguments, graphPath()));
    case SpawnOutcome::Read:
        break;
    }
    Picture1->addShapes(spawn.shapes.kept);
    applyStartup(spawn.result);
    // Set now, not when the window is first activated: a zoom before that hands it on to the
    // tile's bar, so the keys pan what is shown.
    HScroll1->setFocus(Qt::OtherFocusReason);
    return 0;
}

void Form1::applyStartup(const StartupResult &result)
{
    m_spawnTitle = result.title;
    if (result.caption)
        setWindowTitle(literalTitle(*result.caption));
    if (result.mapShown) {
        Picture1->show();
        Picture1->setLeft(0);
        Picture1->setTop(0);
        Picture1->resize(m_state.MapWidth, m_state.MapHeight);
        HScroll1->setMaximum(result.hScrollMax);
        VScroll1->setMaximum(result.vScrollMax);
    }
    if (result.comment) {
        Text1->resize(result.commentWidth, result.commentHeight.value_or(Text1->height()));
        Text1->setComment(*result.comment);
        Text1->show();
    }
    HScroll1->setValue(result.hScrollValue);
    VScroll1->setValue(result.vScrollValue);
    Picture1->setLeft(float(-HScroll1->value()));
    Picture1->setTop(float(-VScroll1->value()));
}

void Form1::HScroll1_Change()
{
    Picture1->setLeft(float(-qint16(HScroll1->value())));
}

void Form1::VScroll1_Change()
{
    Picture1->setTop(float(-qint16(VScroll1->value())));
}

void Form1::HScroll2_Change()
{
    Picture2->setLeft(float(-qint16(HScroll2->value())));
}

void Form1::VScroll2_Change()
{
    Picture2->setTop(float(-qint16(VScroll2->value())));
}

void Form1::guarded(const std::function<void()> &handler)
{
    if (m_stopped)
        return;
    try {
        handler();
    } catch (const SpawnError &error) {
        m_stopped = true;
        m_reporter.error(error.report());
        emit stopped(1);
    }
}

void Form1::anchorPaneDrag(PicturePane *pane, float X, float Y)
{
    startDrag(m_state, X, Y);
    pane->setCursor(Qt::SizeAllCursor);
}

void Form1::stepPaneDrag(PicturePane *pane, QScrollBar *hBar, QScrollBar *vBar, float boundX, float boundY,
                     float X, float Y)
{
    const DragStep step = dragStep(m_state, pane->left(), pane->top(), boundX, boundY, X, Y);
    pane->setLeft(step.left);
    pane->setTop(step.top);
    // Each bar's change handler moves the pane to its whole value.
    vBar->setValue(step.vValue);
    hBar->setValue(step.hValue);
}

void Form1::Picture1_MouseDown(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1)
        guarded([&] { anchorPaneDrag(Picture1, X, Y); });
}

void Form1::Picture1_MouseMove(qint16, qint16, float X, float Y)
{
    if (m_state.Dragging != -1)
        return;
    guarded([&] {
        // Zoomed out, the bounds follow the pane's size at its level.
        if (Picture1->levelIndex() == 0)
            stepPaneDrag(Picture1, HScroll1, VScroll1, MapDragBoundX, MapDragBoundY, X, Y);
        else
            stepPaneDrag(Picture1, HScroll1, VScroll1, float(Picture1->width()) - WindowDesign::VisibleWidth,
                         float(Picture1->height()) - WindowDesign::VisibleHeight, X, Y);
    });
}

void Form1::Picture1_MouseUp(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1) {
        endPaneDrag();
    } else if (Button == 2) {
        zoomReporting(X, Y);
    }
}

void Form1::Picture2_MouseDown(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1)
        guarded([&] { anchorPaneDrag(Picture2, X, Y); });
}

void Form1::Picture2_MouseMove(qint16, qint16, float X, float Y)
{
    if (m_state.Dragging != -1)
        return;
    guarded([&] {
        // The tile's bounds follow the pane's current size.
        stepPaneDrag(Picture2, HScroll2, VScroll2, float(Picture2->width()) - WindowDesign::VisibleWidth,
                 float(Picture2->height()) - WindowDesign::VisibleHeight, X, Y);
    });
}

void Form1::Picture2_MouseUp(qint16 Button, qint16, float, float)
{
    if (Button == 1) {
        endPaneDrag();
    } else if (Button == 2) {
        returnToOverview();
    }
}

void Form1::endPaneDrag()
{
    // A drag may have begun on the other pane before a zoom or a return.
    endDrag(m_state);
    Picture1->unsetCursor();
    Picture2->unsetCursor();
}

QPoint Form1::pointedAt() const
{
    // The visible area's part that the pane covers: all of it on the map at 100%, less beside
    // a small tile or a map zoomed out.
    QRect visible(0, 0, WindowDesign::VisibleWidth, WindowDesign::VisibleHeight);
    if (const PicturePane *pane = shownPane(); pane && pane->geometry().intersects(visible))
        visible &= pane->geometry();
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!visible.contains(at) || (Text1->isVisible() && Text1->geometry().contains(at))
        || Text2->geometry().contains(at))
        return visible.center();
    return at;
}

PicturePane *Form1::shownPane() const
{
    // As the window shows it, or will once shown: a test may copy from a window not yet shown.
    if (Picture2->isVisibleTo(this))
        return Picture2;
    return Picture1->isVisibleTo(this) ? Picture1 : nullptr;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const PicturePane *shown = shownPane();
    if (event->type() == QEvent::NativeGesture && shown) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            m_zoomPinch = 0;
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomByPinch(gesture->value(), gesture->globalPosition());
            return true;
        }
    }
    if (event->type() == QEvent::Wheel && shown) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Ctrl+wheel zooms wherever the pointer is, over the comment box too.
        if (wheel->modifiers() & Qt::ControlModifier) {
            zoomByWheel(*wheel);
            return true;
        }
        // Over a comment longer than its box the wheel reads on, and never pans the map.
        if ((watched == Text1 || watched == Text1->viewport()) && Text1->scrollByWheel(*wheel))
            return true;
        wheelEvent(wheel);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::wheelEvent(QWheelEvent *event)
{
    // Over the window itself too, where no control is: beside a narrow tile.
    if (const PicturePane *shown = shownPane()) {
        if (event->modifiers() & Qt::ControlModifier)
            zoomByWheel(*event);
        else
            m_wheel.pan(*event, shown == Picture1 ? HScroll1 : HScroll2, shown == Picture1 ? VScroll1 : VScroll2);
        event->accept();
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    m_closed = event->isAccepted();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_closed = false;
}

// The region zoom as the window carries it out (busy pointer, waiting, reporting), and the
// switch between the map and a tile.

void Form1::zoomReporting(float X, float Y)
{
    // A tile the viewer cannot show is reported, and the overview stays. The box takes the
    // mouse: the left release that would end a drag goes to it, so the report ends the drag.
    try {
        // The click rule on the map pixel under the pointer, at whatever level the map shows.
        const QPointF onMap = Picture1->level().toPicture(QPointF(X, Y));
        openTile(TileColumnAt(float(onMap.x())), TileRowAt(float(onMap.y())));
    } catch (const SpawnError &error) {
        endPaneDrag();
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
    // a right button's, on the map, starts no zoom of its own. A right-click that came with a
    // close request reaches the closed window; one aimed at a view that a spawn handed over
    // replaces would open a tile of the new spawn.
    if (m_zooming || m_closed || m_handOverPending)
        return false;
    m_zooming = true;
    bool busy = false;
    const auto restorePointer = qScopeGuard([&] {
        m_zooming = false;
        if (busy)
            QGuiApplication::restoreOverrideCursor();
        // A spawn handed over meanwhile gave the zoom up; it shows once the zoom has unwound.
        if (m_handOverPending)
            QTimer::singleShot(0, this, &Form1::showHandedOverSpawn);
    });
    // What cannot be shown is found before the view switches: the overview stays as it was.
    ZoomWait waited;
    const auto beforeDecoding = [&] {
        // A big tile takes seconds to decode: the pointer says so until the tile is shown or
        // the report comes.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
        // A tile still held out of sight (the return lets it go, but a hidden window may not
        // have returned) goes before the next is decoded: two large tiles are never held at once.
        if (!Picture2->isVisible())
            Picture2->setPicture(QImage());
    };
    // The tile is worked out for the window as designed: its bars reach the tile's last column
    // and row in a window made larger too.
    std::optional<ZoomedTile> tile = openRegionTile(m_state, column, row, m_mapsFolder, graphPath(), beforeDecoding,
                                                    [&](TileDecoding &decoding) {
                                                        waited = waitForTile(this, decoding, [this] { return m_handOverPending; });
                                                        return !waited.givenUp;
                                                    });
    // The zoom took the anchors a drag works from: a drag still under way would pan from them.
    if (waited.givenUp)
        endPaneDrag();
    if (waited.closeAsked)
        close();
    if (!tile)
        return false;
    showTile(std::move(*tile));
    m_tileFile = regionTilePath(m_mapsFolder, column, row);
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
    m_tilePlace = {};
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
    endPaneDrag();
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
    // The tile is held only while it shows: an 8192-pixel square one is 256 MiB. Nothing
    // needs it once the map is back (Ctrl+S and Ctrl+C take what shows; a zoom decodes its
    // tile afresh).
    Picture2->setPicture(QImage());
    m_tileFile.clear();
    afterViewSwitch(focused, {{HScroll2, HScroll1}, {VScroll2, VScroll1}, {Picture2, Picture1}});
}

// A spawn handed over by a later launch.

void Form1::takeHandedOverSpawn()
{
    m_handOverPending = true;
    if (m_reportingStartup) {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        return;
    }
    // Not from inside the hand-over's own signal: a zoom's wait, seeing the spawn pending,
    // gives up first.
    QTimer::singleShot(0, this, &Form1::showHandedOverSpawn);
}

void Form1::showHandedOverSpawn()
{
    if (!m_handOverPending || m_stopped || m_zooming)
        return;
    // A box or dialog keeps the spawn waiting until it closes, then it shows.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        connect(modal, &QObject::destroyed, this, &Form1::showHandedOverSpawn,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    m_handOverPending = false;
    // What was open over the old spawn goes with it, as a fresh start-up has none: the comment
    // box's menu, a pane's tooltip.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    QToolTip::hideText();
    // The spawn shown stays until the new one is read whole.
    WindowState state;
    const SpawnReading spawn = readSpawn(state, m_arguments, graphPath());
    if (spawn.outcome != SpawnOutcome::Read) {
        m_reporter.error(spawn.report);
        return;
    }
    endPaneDrag();
    applyDesignState();
    Picture1->removeShapes();
    Picture2->setPicture(QImage());
    m_tileName.clear();
    m_tileFile.clear();
    m_state = state;
    showSpawn(spawn);
    // The browser's user asked for this spawn: the window comes to the front with it, on the
    // desktop the user is on. One minimised, or left on another virtual desktop (which the
    // window manager may keep as minimised too), is shown afresh: the window manager places it
    // as a new window, where the user is.
    if (isMinimized() || (windowHandle() && !windowHandle()->isExposed())) {
        hide();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    raise();
    activateWindow();
}
