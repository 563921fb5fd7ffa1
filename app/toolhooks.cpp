#include "toolhooks.h"

#include "form1.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

class QuitOnFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painting) {
            m_painting = true;
            // The window's widgets paint together and the frame is flushed after them; the
            // timer runs once that is done. The program ends there and then, as the plain
            // program it is compared with does, so neither pays for tearing down.
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painting = false;
};

} // namespace

void installToolHooks(Form1 &form)
{
    if (!qEnvironmentVariableIsEmpty("SPAWNMAP_QUIT_ON_FIRST_PAINT"))
        QCoreApplication::instance()->installEventFilter(new QuitOnFirstPaint(&form));

    const QString screenshot = qEnvironmentVariable("SPAWNMAP_SCREENSHOT");
    if (screenshot.isEmpty())
        return;
    // What the window painted reaches the screen some time after it is shown: soon on an idle
    // machine, seconds later on a loaded one, later still under Wine. The screen is looked at
    // until it shows the window's own picture; should it never (another window over it, say),
    // what it shows after half a minute is saved, and said to be such.
    auto *poll = new QTimer(&form);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, screenshot, waited = QElapsedTimer()]() mutable {
        if (!waited.isValid())
            waited.start();
        if (!form.isVisible())
            return;
        const QImage painted = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // On a scaled screen the two may differ by a part-pixel row or column at the edge.
        const QRect common = shown.rect() & painted.rect();
        const bool same = !shown.isNull() && shown.copy(common) == painted.copy(common);
        const bool late = waited.hasExpired(30000);
        if (!same && !late)
            return;
        poll->stop();
        const QImage shot = shown.isNull() ? painted : shown;
        const bool saved = shot.save(screenshot);
        const QString said = saved ? QStringLiteral("screenshot saved to ") : QStringLiteral("cannot save screenshot to ");
        writeText(saved ? stdout : stderr, said + QDir::toNativeSeparators(screenshot) + u'\n');
        if (saved && !same)
            writeText(stderr, QStringLiteral("the screen did not show the window's picture within 30 s; saved what it showed\n"));
        QCoreApplication::exit(saved ? 0 : 1);
    });
    poll->start();
}
