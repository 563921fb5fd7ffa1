#pragma once

#include "geometry/shapelist.h"
#include "scrollbar.h"
#include "view/startup.h"
#include "view/tilezoom.h"
#include "view/windowstate.h"
#include "view/zoomlevels.h"

#include <QImage>
#include <QWidget>

#include <climits>
#include <functional>
#include <initializer_list>
#include <utility>

class PicturePane;
class QFrame;
class QLabel;
class QLineEdit;
class CommentBox;
class QScrollBar;
class Reporter;
class QWheelEvent;


// The viewer's one window: the world map with the spawn drawn on it, panned by its scroll
// bars and by dragging, and a region tile opened by a right-click.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // Where start-up takes the decoded world map from, once the spawn is read: the viewer's
    // decoding thread (WorldMapDecoding::take), or a map decoded already. Raises SpawnError
    // when the map cannot be had.
    using WorldMapSource = std::function<QImage()>;

    // `arguments` is the command line without the program name; `graphPath` is the spawn
    // file (graph.txt in the program's folder). The program's icon is set here, for every
    // window of the program, the launch and error boxes included.
    Form1(QStringList arguments, QString graphPath, Reporter &reporter, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, as the viewer, the window tests and the benchmark all run it: the spawn is read
    // while the map may still be decoding; then the map is taken from `worldMap`, and its own
    // error reported first; then the launch message or the spawn's error is reported, or the
    // spawn is drawn on the map and applied to the window. Returns the exit status of what the
    // reading came to (`exitStatus`): 0, the window is ready to show; 2, the launch message was
    // shown; 1, an error was reported. The window must not be shown unless it returns 0.
    int Form_Load(const WorldMapSource &worldMap);

    // Event handlers, called by the controls; public so that the program's tools reuse them.
    void HScroll1_Change();
    void VScroll1_Change();
    void HScroll2_Change();
    void VScroll2_Change();
    void Picture1_MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void Picture1_MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void Picture1_MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    void Picture2_MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void Picture2_MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void Picture2_MouseUp(qint16 Button, qint16 Shift, float X, float Y);

    const WindowState &state() const { return m_state; }
    const QString &graphPath() const { return m_graphPath; }
    // Where region tiles are looked up, relative to the working folder: "maps".
    void setMapsFolder(const QString &folder) { m_mapsFolder = folder; }
    // Opens region tile `column`_`row` as a right-click on it does; false when it has no file,
    // the zoom was given up, another zoom is under way, the window was closed or a spawn
    // handed over is about to replace the view. Raises SpawnError where the program must stop.
    bool openTile(qint16 column, qint16 row);
    // The pane on the screen; none before the first record is read.
    PicturePane *shownPane() const;
    // The window pixel the keyboard acts on: the pointer's over the visible area of the pane,
    // else the centre of that area (of the part of it the pane covers).
    QPoint pointedAt() const;
    // "20_17" while that tile is open.
    const QString &tileName() const { return m_tileName; }
    // Whether an error after start-up stopped the program: nothing more is done then.
    bool isStopped() const { return m_stopped; }
    // Whether a zoom waits for its tile's picture.
    bool isZooming() const { return m_zooming; }
    // The spawn's title, as the first line of its file gives it; empty for an empty file.
    const QString &spawnTitle() const { return m_spawnTitle; }
    // The open tile's picture file; empty on the map.
    const QString &tileFile() const { return m_tileFile; }
    Reporter &reporter() const { return m_reporter; }

    // A later launch from the browser handed its spawn over: graph.txt is read afresh and, once
    // no zoom waits and no box is open, shown as at start-up and the window brought to the
    // front. A zoom under way is given up for it. A file start-up would refuse is reported and
    // the spawn shown stays. During start-up's error box, the box closes and start-up reads the
    // new spawn instead: the window shows it, or the box its own error.
    void takeHandedOverSpawn();
    // Zooms the shown pane `steps` levels in (out when below 0), keeping the picture point at
    // window position `anchor` where it is; from 100% in, or past the whole picture out,
    // nothing changes. Not while a tile is being opened.
    void stepLevel(int steps, QPointF anchor);
    // The shown pane at 100%, keeping the centre of the view.
    void fullLevel();

    // Whether a spawn handed over is taken now: the window shows a spawn, or start-up's error
    // box is open, and the program is not stopping.
    bool takesSpawns() const { return !m_stopped && (isVisible() || m_reportingStartup); }

    // The controls, in stacking order from top to bottom.
    CommentBox *Text1 = nullptr;
    QScrollBar *VScroll2 = nullptr;
    QScrollBar *HScroll2 = nullptr;
    QLineEdit *Text2 = nullptr;
    QScrollBar *HScroll1 = nullptr;
    QScrollBar *VScroll1 = nullptr;
    QFrame *Frame1 = nullptr;
    PicturePane *Picture2 = nullptr;
    PicturePane *Picture1 = nullptr;
    QLabel *Image1 = nullptr;

signals:
    // An error after start-up was reported; the program ends with `status`.
    void stopped(int status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The wheel pans the shown pane wherever the pointer is over the window.
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Reports what start-up's reading met, or draws it on the map and applies it.
    int showSpawn(const SpawnReading &spawn);

    // The controls (form1design.cpp), in their design state.
    void createControls();
    // What start-up and use change of the window and its controls, as designed.
    void applyDesignState();
    // The spawn handed over, when nothing stands in its way.
    void showHandedOverSpawn();
    // The controls' events, the wheel everywhere and the window's shortcuts to the handlers.
    void connectHandlers();
    void applyStartup(const StartupResult &result);
    // Switches the view to a zoomed tile.
    void showTile(ZoomedTile tile);
    // The zoom of a right-click at pane pixels X, Y of the map; what cannot be shown is
    // reported and the overview stays.
    void zoomReporting(float X, float Y);
    // The menu key or Shift+F10: into the region under the pointer when it is over the map,
    // else into the region at the centre of the visible area; from a tile, back.
    void keyboardZoom();
    void returnToOverview();
    // Ends a drag and hands the keyboard focus from a control the switch hid to its counterpart.
    void afterViewSwitch(QWidget *focused, std::initializer_list<std::pair<QWidget *, QWidget *>> counterparts);
    // Pane pixels X, Y become the drag anchor.
    void anchorPaneDrag(PicturePane *pane, float X, float Y);
    void endPaneDrag();
    // One drag step of `pane` within bounds (window pixels), then the bars, vertical first.
    void stepPaneDrag(PicturePane *pane, QScrollBar *hBar, QScrollBar *vBar, float boundX, float boundY,
                  float X, float Y);
    // Shows `pane` at its level `index`, the picture point at window position `anchor` kept there.
    void showLevel(PicturePane *pane, size_t index, QPointF anchor);
    // The wheel with Ctrl and a touchpad's pinch: a level per notch, parts adding up.
    void zoomByWheel(const QWheelEvent &wheel);
    void zoomByPinch(double scaleChange, QPointF at);
    // Runs an event handler; an error stops the program with its report.
    void guarded(const std::function<void()> &handler);

    WindowState m_state;
    QStringList m_arguments;
    QString m_graphPath;
    QString m_mapsFolder = QStringLiteral("maps");
    Reporter &m_reporter;
    bool m_stopped = false;
    bool m_zooming = false;   // openTile() waits for a tile's picture
    bool m_closed = false;    // closed, not shown since: input still on its way zooms nothing
    QString m_tileName;
    QString m_tileFile;
    QString m_spawnTitle;
    bool m_handOverPending = false;   // a spawn handed over waits to be shown
    bool m_reportingStartup = false;  // start-up's error box is open
    WheelPanner m_wheel;
    // Each pane's place as the last level change left it, exactly, and the whole pixels it
    // stood at then: while the pane stands there, a change about the same point starts from
    // it, so that out and back in gives the same view even where the bars held the pane.
    struct ExactPlace {
        PanePlace place;
        QPoint at{INT_MIN, INT_MIN};
        QPointF anchor;   // the window point that change kept
    };
    ExactPlace m_mapPlace, m_tilePlace;
    int m_zoomWheel = 0;      // eighths of a degree towards the next level
    double m_zoomPinch = 0;   // a pinch's scale so far, in halvings and doublings
};
