#pragma once

// What the window tests share: a shown window on a spawn, with the working folder holding
// maps/, driven with mouse and wheel events sent to its top-level QWindow, so that they go
// through Qt's routing and mouse grab.
#include "app/commentbox.h"
#include "app/picturepane.h"
#include "app/copying.h"
#include "decode/tilepicture.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImageWriter>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <memory>

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts without a window.
    void init() { m_f.reset(); }
    // A zoom given up ends its decoding behind the test's back: before the next test.
    void cleanup() { TileDecoding::waitForGivenUp(); }

protected:

    // A shown window on the demo-like spawn, with the working folder holding maps/.
    void open(const QByteArray &graph = "T\r\nsin,10000,-20000\r\n")
    {
        m_f = std::make_unique<FormFixture>();
        QVERIFY(QDir::setCurrent(m_f->folder.path()));
        QVERIFY(QDir().mkpath(QStringLiteral("maps")));
        QCOMPARE(m_f->load(graph), 0);
        m_f->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_f->form.get()));
    }
    QWindow *window() const { return m_f->form->windowHandle(); }
    // Window pixels of pane pixel `at`.
    QPoint onWindow(PicturePane *pane, QPoint at) const { return pane->mapTo(m_f->form.get(), at); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(window(), button, {}, at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseRelease(window(), button, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(window(), at); }
    void click(QPoint at, Qt::MouseButton button) { press(at, button); release(at, button); }
    // maps/NAME.jpg of `size`, all one colour.
    static void writeTile(const QString &name, QSize size, QColor colour = QColor(128, 128, 128))
    {
        QImage tile(size, QImage::Format_RGB32);
        tile.fill(colour);
        QVERIFY(tile.save(QStringLiteral("maps/%1.jpg").arg(name), "JPEG", 95));
    }
    // A pane stands where its bars say.
    static void checkInvariant(PicturePane *pane, QScrollBar *h, QScrollBar *v)
    {
        QCOMPARE(pane->pos(), QPoint(-h->value(), -v->value()));
        QCOMPARE(pane->left(), float(-h->value()));
        QCOMPARE(pane->top(), float(-v->value()));
    }

    std::unique_ptr<FormFixture> m_f;
};
