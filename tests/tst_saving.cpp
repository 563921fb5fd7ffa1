// Ctrl+S: the save dialog offers the formats the name's extension chooses between, and what
// is written is the format the name asks for; any other extension is refused.
#include "windowtest.h"

#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

#include <functional>

class TestSaving : public WindowTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveAsTheNameAsks();
    void savesWhatShowedWhenPressed();

private:
    // Types `path` as the name in Qt's own save dialog. The name box has the focus, as when a
    // user types: the dialog leaves a focused name alone when its folder listing arrives later
    // and selects the offered file if it exists.
    static void typeName(QFileDialog &dialog, const QString &path)
    {
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        dialog.activateWindow();
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        name->setText(path);
    }
    // Presses Ctrl+S and, in the save dialog it opens, does `answer`.
    void saveWith(const std::function<void(QFileDialog &)> &answer);
};

void TestSaving::initTestCase()
{
    // Windows' own save dialog is a window of the system's, out of the test's reach: Qt's own
    // dialog takes the same names and filters there and here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestSaving::saveWith(const std::function<void(QFileDialog &)> &answer)
{
    bool answered = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); dialog && !answered) {
            answered = true;
            answer(*dialog);
        }
    });
    poll.start(20);
    // The keys reach the window once it is active again after the last dialog: Qt's offscreen
    // platform, having no window manager, leaves that to the test.
    m_f->form->activateWindow();
    QTRY_VERIFY(m_f->form->isActiveWindow());
    // The dialog runs its own event loop, inside the key's handling.
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(answered);
}

void TestSaving::saveAsTheNameAsks()
{
    // The dialog offers PNG, JPEG and BMP, PNG first and with the spawn's title; a name typed
    // without an extension takes the chosen filter's; the extension decides what is written;
    // any other is refused, with a report, and nothing is written.
    QStandardPaths::setTestModeEnabled(true);
    open("Lobo\r\nsin,10000,-20000\r\n");
    QTemporaryDir pictures;
    const auto formatOf = [](const QString &path) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.format();
    };
    QStringList filters;
    QString offered, selected;
    saveWith([&](QFileDialog &dialog) {
        filters = dialog.nameFilters();
        selected = dialog.selectedNameFilter();
        offered = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        typeName(dialog, pictures.filePath(QStringLiteral("sin extension")));
        static_cast<QDialog &>(dialog).accept();   // as Save does
    });
    QCOMPARE(filters, (QStringList{"PNG pictures (*.png)", "JPEG pictures (*.jpg *.jpeg)", "BMP pictures (*.bmp)"}));
    QCOMPARE(selected, filters[0]);
    QCOMPARE(offered, QStringLiteral("Lobo.png"));
    QCOMPARE(formatOf(pictures.filePath(QStringLiteral("sin extension.png"))), QByteArray("png"));

    // The JPEG filter chosen as a user does, with the keys on its list.
    saveWith([&](QFileDialog &dialog) {
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        selected = dialog.selectedNameFilter();
        typeName(dialog, pictures.filePath(QStringLiteral("con filtro")));
        static_cast<QDialog &>(dialog).accept();   // as Save does
    });
    QCOMPARE(selected, filters[1]);
    QCOMPARE(formatOf(pictures.filePath(QStringLiteral("con filtro.jpg"))), QByteArray("jpeg"));

    // Zoomed out, the whole picture is still saved at 100%.
    m_f->form->activateWindow();
    QTRY_VERIFY(m_f->form->isActiveWindow());
    QTest::keySequence(window(), QKeySequence::ZoomOut);
    QCOMPARE(m_f->form->Picture1->level().name(), QStringLiteral("50%"));
    for (const char *name : {"mapa.bmp", "mapa.JPEG"}) {
        saveWith([&](QFileDialog &dialog) {
            typeName(dialog, pictures.filePath(QLatin1String(name)));
            static_cast<QDialog &>(dialog).accept();   // as Save does
        });
        QCOMPARE(formatOf(pictures.filePath(QLatin1String(name))), QByteArray(name).endsWith("bmp") ? QByteArray("bmp") : QByteArray("jpeg"));
    }
    QCOMPARE(QImage(pictures.filePath(QStringLiteral("mapa.bmp"))).convertToFormat(QImage::Format_RGB32),
             m_f->form->Picture1->image().convertToFormat(QImage::Format_RGB32));
    QVERIFY(m_f->reporter.errors.isEmpty());

    saveWith([&](QFileDialog &dialog) {
        typeName(dialog, pictures.filePath(QStringLiteral("mapa.gif")));
        static_cast<QDialog &>(dialog).accept();   // as Save does
    });
    QCOMPARE(m_f->reporter.errors,
             QStringList{QStringLiteral("File access error: %1 cannot be written: pictures are saved as .png, .jpg, .jpeg or "
                                        ".bmp, and the name ends in none of these")
                             .arg(QDir::toNativeSeparators(pictures.filePath(QStringLiteral("mapa.gif"))))});
    QStringList written = QDir(pictures.path()).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    QCOMPARE(written, (QStringList{"con filtro.jpg", "mapa.JPEG", "mapa.bmp", "sin extension.png"}));
}

void TestSaving::savesWhatShowedWhenPressed()
{
    // A spawn handed over while the dialog is open shows once it closes; what is saved is the
    // picture that showed when Ctrl+S was pressed.
    QStandardPaths::setTestModeEnabled(true);
    open("Lobo\r\nsin,10000,-20000\r\n");
    QTemporaryDir pictures;
    const QImage pressed = m_f->form->Picture1->image();
    const QString path = pictures.filePath(QStringLiteral("lobo.png"));
    saveWith([&](QFileDialog &dialog) {
        m_f->writeGraph("Oso\r\nsin,-60000,90000\r\n");
        m_f->form->takeHandedOverSpawn();
        QCoreApplication::processEvents();
        QCOMPARE(m_f->form->windowTitle(), QStringLiteral("Lobo"));
        typeName(dialog, path);
        static_cast<QDialog &>(dialog).accept();   // as Save does
    });
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), pressed.convertToFormat(QImage::Format_RGB32));
    QTRY_COMPARE(m_f->form->windowTitle(), QStringLiteral("Oso"));
    QVERIFY(m_f->form->Picture1->image() != pressed);
    QVERIFY(m_f->reporter.errors.isEmpty());
}

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
