// The board's cursor pictures: set by the tools with the hot spot (2, 26),
// and drawn so that their tip is the hot spot.
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <kewhiteboardresources.h>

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

} // namespace

using Tool = std::function<void(TrailBoard &)>;
Q_DECLARE_METATYPE(Tool)

class TestBoardCursors : public QObject
{
    Q_OBJECT
private slots:
    void toolsSetTheirPicture_data();
    void toolsSetTheirPicture();
    void handPicture();
};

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
    const QCursor cursor = board.cursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), kHotSpot);
    const QImage expected(picture);
    QVERIFY2(!expected.isNull(), qPrintable(picture));
    QCOMPARE(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
        expected.convertToFormat(QImage::Format_ARGB32));
    const QString problem = tipProblem(expected.convertToFormat(QImage::Format_ARGB32));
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
