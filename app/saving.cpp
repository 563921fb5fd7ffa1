#include "saving.h"

#include "form1.h"
#include "picturepane.h"
#include "reporter.h"
#include "spawn/spawnerror.h"
#include "view/picturefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QStandardPaths>

Saving::Saving(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    connect(new QShortcut(QKeySequence::Save, &form), &QShortcut::activated, this, &Saving::save);
}

void Saving::save()
{
    const PicturePane *pane = m_form.shownPane();
    if (m_form.isStopped() || m_form.isZooming() || !pane || !pane->isVisible())
        return;
    QString folder = m_lastFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    // The platform's own dialog where it has one; it asks before replacing a file.
    QFileDialog dialog(&m_form, QStringLiteral("Save picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The formats the name's extension chooses between, PNG first; a name typed without an
    // extension takes the chosen filter's, as Windows' own dialog gives it.
    QStringList filters;
    for (const PictureFormat &format : pictureFormats())
        filters << format.nameFilter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(pictureFormats().front().extensions.front());
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        for (const PictureFormat &format : pictureFormats())
            if (format.nameFilter == filter)
                dialog.setDefaultSuffix(format.extensions.front());
    });
    dialog.setDirectory(folder);
    dialog.selectFile(pictureFileName(m_form.spawnTitle()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    m_lastFolder = QFileInfo(path).absolutePath();
    // The pane as it stands once the dialog has closed: a spawn handed over meanwhile waits.
    QStringList inputs{m_form.graphPath(), QCoreApplication::applicationFilePath()};
    if (pane == m_form.Picture2)
        inputs << m_form.tileFile();
    try {
        writePictureAtomically(pane->image(), path, inputs);
    } catch (const SpawnError &error) {
        m_form.reporter().error(error.report());
    }
}
