#include "view/spawnpicture.h"

#include <QTest>

class TestSpawnPicture : public QObject {
    Q_OBJECT

private slots:
    void removeShapesGivesThePictureBack();
};

void TestSpawnPicture::removeShapesGivesThePictureBack()
{
    // A picture of every colour, with shapes that draw a few pixels of a block, that fill a
    // block's worth of pixels (kept whole), that cross the picture's edge and that stand
    // outside it. Taken out, the picture is as given; drawn again, as if drawn the first time.
    QImage given(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < given.height(); ++y)
        for (int x = 0; x < given.width(); ++x)
            given.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    std::vector<PaneShape> shapes;
    const auto line = [](QPoint from, QPoint to) { return PaneShape{PaneShape::Line, from, to, 0, 0x0000FF, false, {}}; };
    shapes.push_back(line({3, 3}, {9, 3}));
    for (int r = 1; r < 40; ++r)
        shapes.push_back(PaneShape{PaneShape::Circle, {}, {}, r, 0x00FF00, true, {100, 100}});
    shapes.push_back(line({280, 190}, {320, 230}));
    shapes.push_back(line({-50, -50}, {-10, -10}));

    SpawnPicture picture(given, shapes);
    QVERIFY(picture.image() != given);
    const QImage drawnOnce = picture.image();
    picture.removeShapes();
    QCOMPARE(picture.image(), given);
    QVERIFY(picture.shapes().empty());
    QCOMPARE(picture.withoutShapes(given.rect()), given);
    picture.addShapes(shapes);
    QCOMPARE(picture.image(), drawnOnce);
    picture.removeShapes();
    QCOMPARE(picture.image(), given);
}

QTEST_GUILESS_MAIN(TestSpawnPicture)
#include "tst_spawnpicture.moc"
