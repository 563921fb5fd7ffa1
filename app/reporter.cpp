#include "reporter.h"

#include "platform/platform.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    writeText(stderr, QStringLiteral("spawnmap: ") + text + u'\n');
    // With no screen there is nobody to close a box: standard error is the report.
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return;
    QMessageBox box(icon, QStringLiteral("spawnmap"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

void MessageBoxReporter::launchMessage(const QString &text)
{
    showBox(nullptr, QMessageBox::NoIcon, text);
}

void MessageBoxReporter::error(const QString &text)
{
    // A box owned by a window that was never shown can lack a taskbar button and sit behind
    // the browser: until the window is on the screen, the box stands on its own.
    showBox(m_parent && m_parent->isVisible() ? m_parent : nullptr, QMessageBox::Critical, text);
}
