// The board's cursor pictures: set by the tools with the hot spot (2, 26),
// and drawn so that their tip is the hot spot.
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <kewhiteboardresources.h>

#include <imagecompare.h>

#include <QCursor>
#include <QtTest>

#include <functional>

namespace {

const QPoint kHotSpot(2, 26);

// The tip of the art is on the hot spot: something is drawn there and
// nothing lies further left or further down.
QString tipProblem(const QImage &image)
{
    int most = 0;
    for (int y = kHotSpot.y() - 1; y <= kHotSpot.y() + 1; ++y) {
        for (int x = kHotSpot.x() - 1; x <= kHotSpot.x() + 1; ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    }
    if (most < 128)
        return QStringLiteral("nothing drawn at the hot spot");
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((x < kHotSpot.x() - 2 || y > kHotSpot.y() + 2) && qAlpha(image.pixel(x, y)) > 0)
                return QStringLiteral("drawn beyond the tip at %1, %2").arg(x).arg(y);
        }
    }
    return QString();
}

// Everything wrong with a board cursor that should show the picture with its
// tip on the hot spot; empty when nothing is. The picture is compared within a
// unit per channel: the cursor keeps it premultiplied, and how that rounds
// depends on the processor.
QString cursorProblem(const QCursor &cursor, const QImage &expected)
{
    if (cursor.shape() != Qt::BitmapCursor)
        return QStringLiteral("not a picture cursor: %1").arg(cursor.shape());
    if (cursor.hotSpot() != kHotSpot)
        return QStringLiteral("hot spot at %1, %2").arg(cursor.hotSpot().x()).arg(cursor.hotSpot().y());
    const QImage shown = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString picture = KeImageCompare::difference(shown, expected);
    if (!picture.isEmpty())
        return QStringLiteral("picture: ") + picture;
    return tipProblem(shown);
}

QImage penPicture()
{
    KeWhiteboardResources::init();
    return QImage(QStringLiteral(":/images/sdthcr_mouse_pen.png")).convertToFormat(QImage::Format_ARGB32);
}

// The pen picture with the first pixel drawn at full strength a unit brighter
// in one channel: what another processor's rounding may give.
QImage penOneUnitOff()
{
    QImage image = penPicture();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255 && qGreen(p) < 255) {
                image.setPixel(x, y, qRgba(qRed(p), qGreen(p) + 1, qBlue(p), 255));
                return image;
            }
        }
    }
    return QImage();
}

} // namespace

using Tool = std::function<void(TrailBoard &)>;
Q_DECLARE_METATYPE(Tool)

class TestBoardCursors : public QObject
{
    Q_OBJECT
private slots:
    void cursorCheck_data();
    void cursorCheck();
    void toolsSetTheirPicture_data();
    void toolsSetTheirPicture();
    void handPicture();
};

// The check the tools' rows rely on: it takes what another processor may
// round differently and refuses a wrong picture, hot spot or tip.
void TestBoardCursors::cursorCheck_data()
{
    QTest::addColumn<QCursor>("cursor");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<bool>("sound");
    const QImage pen = penPicture();
    QVERIFY(!pen.isNull());
    const QImage offByOne = penOneUnitOff();
    QVERIFY(!offByOne.isNull());
    QImage blotted = pen;
    blotted.setPixel(16, 12, qRgba(255, 0, 0, 255));
    // A picture whose art sits three pixels lower: its tip is no longer on
    // the hot spot, however faithfully the cursor shows it.
    QImage shifted(pen.size(), QImage::Format_ARGB32);
    shifted.fill(Qt::transparent);
    for (int y = 0; y + 3 < pen.height(); ++y) {
        for (int x = 0; x < pen.width(); ++x)
            shifted.setPixel(x, y + 3, pen.pixel(x, y));
    }
    const auto cursorOf = [](const QImage &image, QPoint hotSpot = kHotSpot) {
        return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
    };
    QTest::newRow("the picture") << cursorOf(pen) << pen << true;
    QTest::newRow("a unit off in one channel") << cursorOf(offByOne) << pen << true;
    QTest::newRow("another picture") << cursorOf(blotted) << pen << false;
    QTest::newRow("hot spot elsewhere") << cursorOf(pen, QPoint(4, 26)) << pen << false;
    QTest::newRow("tip off the hot spot") << cursorOf(shifted) << shifted << false;
    QTest::newRow("not a picture") << QCursor(Qt::CrossCursor) << pen << false;
}

void TestBoardCursors::cursorCheck()
{
    QFETCH(QCursor, cursor);
    QFETCH(QImage, expected);
    QFETCH(bool, sound);
    const QString problem = cursorProblem(cursor, expected);
    QVERIFY2(problem.isEmpty() == sound, qPrintable(sound ? problem : QStringLiteral("no problem found")));
}

void TestBoardCursors::toolsSetTheirPicture_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("picture");
    QTest::newRow("pen colour") << Tool([](TrailBoard &b) { b.setPenColor(3); }) << 1
                                << ":/images/sdthcr_mouse_pen.png";
    QTest::newRow("pen width") << Tool([](TrailBoard &b) { b.changeBrushSize(0.003906); }) << 1
                               << ":/images/sdthcr_mouse_pen.png";
    QTest::newRow("big eraser") << Tool([](TrailBoard &b) { b.setCursorShapeTypes(2); }) << 2
                                << ":/images/sdthcr_mouse_bigeraser.png";
    QTest::newRow("small eraser") << Tool([](TrailBoard &b) { b.setCursorShapeTypes(1); }) << 3
                                  << ":/images/sdthcr_mouse_smalleraser.png";
}

void TestBoardCursors::toolsSetTheirPicture()
{
    QFETCH(Tool, tool);
    QFETCH(int, shape);
    QFETCH(QString, picture);
    StudentData data;
    TemporaryParameter room;
    TrailBoard board(&data, &room);
    QCOMPARE(board.cursorShape(), 0); // the cross, before any tool
    tool(board);
    QCOMPARE(board.cursorShape(), shape);
    const QImage expected(picture);
    QVERIFY2(!expected.isNull(), qPrintable(picture));
    const QString problem = cursorProblem(board.cursor(), expected.convertToFormat(QImage::Format_ARGB32));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The pointer's hand, for the tools that share the board's pictures.
void TestBoardCursors::handPicture()
{
    KeWhiteboardResources::init();
    const QImage hand(QStringLiteral(":/images/thcr_mouse_hand.png"));
    QCOMPARE(hand.size(), QSize(32, 32));
    const QString problem = tipProblem(hand.convertToFormat(QImage::Format_ARGB32));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(TestBoardCursors)
#include "tst_boardcursors.moc"
