#include "toolhooks.h"

#include "form1.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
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
    QTimer::singleShot(1000, &form, [&form, screenshot] {
        QPixmap shot = form.screen()->grabWindow(form.winId());
        if (shot.isNull())
            shot = form.grab();
        const bool saved = shot.save(screenshot);
        const QString said = saved ? QStringLiteral("screenshot saved to ") : QStringLiteral("cannot save screenshot to ");
        writeText(saved ? stdout : stderr, said + QDir::toNativeSeparators(screenshot) + u'\n');
        QCoreApplication::exit(saved ? 0 : 1);
    });
}
