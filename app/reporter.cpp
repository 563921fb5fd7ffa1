#include "reporter.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    std::fprintf(stderr, "spawnmap: %s\n", qPrintable(text));
    std::fflush(stderr);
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
    showBox(m_parent, QMessageBox::Critical, text);
}
