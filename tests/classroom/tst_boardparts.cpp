// The board's plain parts, without a window or a socket: stroke capture
// (chunks and cursor reports), the board mapping, stored strokes read once,
// and the room-event prompt table.
#include <keboardformat.h>
#include <keboardmapping.h>
#include <keroomprompts.h>
#include <kestroke.h>
#include <kestrokecapture.h>
#include <kestrokerenderer.h>

#include <QImage>
#include <QtTest>

namespace {

// Board size in widget pixels for every capture call; points are normalised by it, so x 40 becomes
// 40 / 400 = 0.1 and y 30 becomes 30 / 300 = 0.1.
const QSizeF kBoard(400, 300);

// Builds n points whose x equals their index and whose y zigzags through 0, 1, 2, so any slice of
// the list can be checked point for point against a chunk.
QList<QPointF> line(int n)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points << QPointF(i, i % 3);
    return points;
}

} // namespace

using Ranges = QList<QPair<int, int>>;

// QtTest runs each private slot as a test; each slot ending in _data fills the rows that its twin
// slot reads with QFETCH.
class TestBoardParts : public QObject
{
    Q_OBJECT
private slots:
    void chunksShareThreePoints_data();
    void chunksShareThreePoints();
    void captureFollowsTheTool_data();
    void captureFollowsTheTool();
    void pointerReportsEveryFifthMove();
    void mappingBetweenContentAndBoard_data();
    void mappingBetweenContentAndBoard();
    void storedCommandsAreReadOnce_data();
    void storedCommandsAreReadOnce();
    void rendererDrawsThroughTheMapping();
    void promptTable_data();
    void promptTable();
};

// Ranges are inclusive index pairs. The rows expect a chunk to start at every 35th index below the
// point count and to reach up to 37 points further, capped at the last point. For 100 points that
// gives 0–37, 35–72 and 70–99. A single point gives no chunk at all.
void TestBoardParts::chunksShareThreePoints_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<Ranges>("chunks");
    QTest::newRow("click") << 1 << Ranges {};
    QTest::newRow("two") << 2 << Ranges { { 0, 1 } };
    QTest::newRow("35") << 35 << Ranges { { 0, 34 } };
    // The chunk start 35 is still below 36, so a second chunk holding only the last point is
    // expected.
    QTest::newRow("36: last chunk of one point") << 36 << Ranges { { 0, 35 }, { 35, 35 } };
    QTest::newRow("38") << 38 << Ranges { { 0, 37 }, { 35, 37 } };
    QTest::newRow("100") << 100 << Ranges { { 0, 37 }, { 35, 72 }, { 70, 99 } };
    QTest::newRow("106") << 106 << Ranges { { 0, 37 }, { 35, 72 }, { 70, 105 }, { 105, 105 } };
}

void TestBoardParts::chunksShareThreePoints()
{
    QFETCH(int, points);
    QFETCH(Ranges, chunks);
    const QList<QPointF> stroke = line(points);
    const QList<QList<QPointF>> out = KeStrokeCapture::chunks(stroke);
    QCOMPARE(out.size(), chunks.size());
    for (int k = 0; k < out.size(); ++k)
        QCOMPARE(out.at(k), stroke.mid(chunks.at(k).first, chunks.at(k).second - chunks.at(k).first + 1));
}

void TestBoardParts::captureFollowsTheTool_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<bool>("pointerShown");
    QTest::newRow("pen, click") << int(KeStrokeCapture::Pen) << 0 << 0 << false;
    // The press plus 99 moves make 100 points, which gives three chunks by the table above.
    QTest::newRow("pen, 99 moves") << int(KeStrokeCapture::Pen) << 99 << 3 << false;
    QTest::newRow("eraser, 10 moves") << int(KeStrokeCapture::Eraser) << 10 << 1 << false;
    QTest::newRow("pointer, 10 moves") << int(KeStrokeCapture::Pointer) << 10 << 0 << true;
    // A mode outside the known tools captures nothing and shows no pointer.
    QTest::newRow("unknown tool") << 7 << 10 << 0 << false;
}

void TestBoardParts::captureFollowsTheTool()
{
    QFETCH(int, mode);
    QFETCH(int, moves);
    QFETCH(int, chunks);
    QFETCH(bool, pointerShown);
    KeStrokeCapture capture;
    const KeStrokeCapture::Step pressed = capture.press(QPointF(40, 30), kBoard, mode);
    QCOMPARE(pressed.pointerShown, pointerShown);
    // A press alone never yields a piece to draw; pieces need at least one move.
    QCOMPARE(pressed.drawPiece, false);
    for (int i = 1; i <= moves; ++i) {
        const KeStrokeCapture::Step step = capture.move(QPointF(40 + i, 30 + i % 4), kBoard, mode);
        QCOMPARE(step.drawPiece, mode == KeStrokeCapture::Pen || mode == KeStrokeCapture::Eraser);
        if (step.drawPiece) {
            // The live piece is the newest three points, normalised.
            QCOMPARE(capture.piece().size(), std::min(3, i + 1));
            QCOMPARE(capture.piece().last(), QPointF((40 + i) / 400.0, (30 + i % 4) / 300.0));
        }
    }
    const QList<QList<QPointF>> out = capture.release(mode);
    QCOMPARE(out.size(), chunks);
    if (chunks > 0)
        QCOMPARE(out.first().first(), QPointF(0.1, 0.1));
    // Release must reset the drawing flag and empty the stroke, or the next press would join the
    // old stroke.
    QVERIFY(!capture.isDrawing());
    QVERIFY(capture.stroke().isEmpty());
    // Moves without a press draw nothing.
    QCOMPARE(capture.move(QPointF(1, 1), kBoard, KeStrokeCapture::Pen).drawPiece, false);
}

void TestBoardParts::pointerReportsEveryFifthMove()
{
    KeStrokeCapture capture;
    int reports = 0;
    const KeStrokeCapture::Step pressed = capture.press(QPointF(105, 335), kBoard, KeStrokeCapture::Pointer);
    QVERIFY(pressed.reportCursor);
    // The tip sits 5 left and 35 up of the mouse.
    QCOMPARE(pressed.pointer, QPoint(100, 300));
    // The cursor is the tip normalised: 100 / 400 = 0.25 and 300 / 300 = 1.0.
    QCOMPARE(pressed.cursor, QPointF(0.25, 1.0));
    // The bool adds as 0 or 1.
    reports += pressed.reportCursor;
    QList<int> reportedAt;
    for (int i = 1; i <= 10; ++i) {
        const KeStrokeCapture::Step step = capture.move(QPointF(105 + i, 335), kBoard, KeStrokeCapture::Pointer);
        QVERIFY(step.pointerShown);
        if (step.reportCursor)
            reportedAt << i;
    }
    // The move counter started at the press, so only moves 5 and 10 report.
    QCOMPARE(reportedAt, (QList<int> { 5, 10 }));
    // A new press starts counting again.
    capture.press(QPointF(0, 0), kBoard, KeStrokeCapture::Pointer);
    // A new press restarts the count, so moves 1 to 4 report nothing.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!capture.move(QPointF(i, 0), kBoard, KeStrokeCapture::Pointer).reportCursor);
}

void TestBoardParts::mappingBetweenContentAndBoard_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("content");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("visible");
    // Board 300 high; a content height below the board's maps as the board.
    QTest::newRow("plain page") << 0.0 << 0.0 << 0.5 << 0.5;
    QTest::newRow("short picture") << 0.0 << 150.0 << 0.5 << 0.5;
    // With content 900 (three boards) and no scroll, visible = 0.25 × 900 / 300 − 0 = 0.75. The
    // offset is counted in board heights.
    QTest::newRow("long picture, top") << 0.0 << 900.0 << 0.25 << 0.75;
    QTest::newRow("long picture, scrolled one board") << 1.0 << 900.0 << 0.5 << 0.5;
    // 0.25 × 3 − 2 = −1.25: the point lies above the board, and the mapping does not clamp it.
    QTest::newRow("scrolled past the stroke") << 2.0 << 900.0 << 0.25 << -1.25;
}

void TestBoardParts::mappingBetweenContentAndBoard()
{
    QFETCH(double, offset);
    QFETCH(double, content);
    QFETCH(double, stored);
    QFETCH(double, visible);
    // The last value is the reference height; stroke widths scale by it, so 0.01 × 600 gives the 6
    // pixels checked below.
    KeBoardMapping m { 400, 300, offset, content, 600 };
    QCOMPARE(m.toVisibleY(stored), visible);
    // The two directions must be exact inverses, or a stroke drawn and stored would drift when it
    // is replayed.
    QCOMPARE(m.toContentY(visible), stored);
    // x scales by the board width (0.5 × 400 = 200) and y by the board height after the visible
    // conversion.
    QCOMPARE(m.toPixels(QPointF(0.5, stored)), QPointF(200, visible * 300));
    QCOMPARE(m.penPixels(0.01), 6.0);
    // Without scroll and long picture, the two systems are one.
    const KeBoardMapping flat = m.unscrolled();
    QCOMPARE(flat.toVisibleY(stored), stored);
    // Dropping the scroll and the long picture keeps the reference height, so pen widths stay the
    // same.
    QCOMPARE(flat.referenceHeight, 600.0);
}

void TestBoardParts::storedCommandsAreReadOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("points");
    const QList<QPointF> four { { 0.1, 0.1 }, { 0.2, 0.2 }, { 0.3, 0.1 }, { 0.4, 0.2 } };
    QTest::newRow("pencil") << KeBoardFormat::trail(four, 0.003906, 0xff0000, false) << int(KeStroke::Trail) << false
                            << QColor(Qt::red) << 4;
    // An eraser trail reads as white whatever colour it carries.
    QTest::newRow("eraser") << KeBoardFormat::trail(four, 0.02, 0x000000, true) << int(KeStroke::Trail) << true
                            << QColor(Qt::white) << 4;
    // A trail with no type field is read as an eraser. Coordinates are accepted both as numbers
    // and as strings, as in the second point.
    QTest::newRow("trail without type erases")
        << QStringLiteral("{\"command\":\"trail\",\"content\":{\"color\":\"00ff00\",\"trail\":[{\"x\":0.1,\"y\":0.2},"
                          "{\"x\":\"0.3\",\"y\":\"0.4\"}],\"width\":0.01},\"domain\":\"draw\"}")
        << int(KeStroke::Trail) << true << QColor(Qt::green) << 2;
    QTest::newRow("polygon") << KeBoardFormat::polygon(four.mid(0, 3), 0x0000ff) << int(KeStroke::Polygon) << false
                             << QColor(Qt::blue) << 3;
    // An ellipse carries no points; its box and angle come from the command, and its colour stays
    // black.
    QTest::newRow("ellipse") << KeBoardFormat::ellipse(0.1, 0.2, 0.3, 0.4, 30, 0) << int(KeStroke::Ellipse) << false
                             << QColor(Qt::black) << 0;
    QTest::newRow("other command") << QStringLiteral("{\"command\":\"clear\",\"domain\":\"draw\"}")
                                   << int(KeStroke::None) << false << QColor(Qt::black) << 0;
    // Input that is not JSON and unknown commands both give kind None instead of failing.
    QTest::newRow("not JSON") << QStringLiteral("trail{") << int(KeStroke::None) << false << QColor(Qt::black) << 0;
}

void TestBoardParts::storedCommandsAreReadOnce()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(bool, erase);
    QFETCH(QColor, color);
    QFETCH(int, points);
    const KeStroke stroke = KeStroke::parse(command);
    QCOMPARE(int(stroke.kind), kind);
    QCOMPARE(stroke.erase, erase);
    QCOMPARE(stroke.color, color);
    QCOMPARE(stroke.points.size(), points);
    if (stroke.kind == KeStroke::Trail) {
        // The received points stay as they came; the drawn curve is apart.
        QCOMPARE(stroke.points.first(), QPointF(0.1, stroke.points.first().y()));
        // The smoothed curve is built once at parse time from the raw points, so drawing never
        // recomputes it.
        QCOMPARE(stroke.smoothed, KeStroke::smooth(stroke.points));
        // Fewer than 3 points keep 2 smoothed points; otherwise each inner point yields 11, so 4
        // points give 22.
        QCOMPARE(stroke.smoothed.size(), points < 3 ? 2 : (points - 2) * 11);
    }
    if (stroke.kind == KeStroke::Ellipse) {
        QCOMPARE(stroke.rect, QRectF(0.1, 0.2, 0.3, 0.4));
        QCOMPARE(stroke.angle, 30.0);
    }
}

void TestBoardParts::rendererDrawsThroughTheMapping()
{
    // A horizontal line at stored y 0.25 on a content three boards high,
    // scrolled by half a board: 0.25 × 3 − 0.5 = 0.25 of the board.
    const KeStroke stroke
        = KeStroke::parse(KeBoardFormat::trail({ { 0.1, 0.25 }, { 0.5, 0.25 }, { 0.9, 0.25 } }, 0.01, 0x000000, false));
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Mapping with board 400 × 300, scroll 0.5 boards, content 900 and reference 300. The line
    // lands at y 75 px, while y 150 stays empty.
    const KeBoardMapping mapping { 400, 300, 0.5, 900, 300 };
    KeStrokeRenderer::draw(&picture, stroke, mapping);
    QVERIFY(qAlpha(picture.pixel(200, 75)) > 0);
    QCOMPARE(qAlpha(picture.pixel(200, 150)), 0);
    // The same line unscrolled sits at 0.25 of the board as stored... and an
    // eraser over it clears it again.
    picture.fill(Qt::transparent);
    // Unscrolled, the stored 0.25 maps straight to 0.25 × 300 = 75 px.
    KeStrokeRenderer::draw(&picture, stroke, mapping.unscrolled());
    QVERIFY(qAlpha(picture.pixel(200, 75)) > 0);
    const KeStroke eraser
        = KeStroke::parse(KeBoardFormat::trail({ { 0.1, 0.25 }, { 0.5, 0.25 }, { 0.9, 0.25 } }, 0.05, 0xffffff, true));
    KeStrokeRenderer::draw(&picture, eraser, mapping.unscrolled());
    // The erase flag clears alpha where it draws, so the pixel returns to fully transparent.
    QCOMPARE(qAlpha(picture.pixel(200, 75)), 0);
    // Nothing to draw on, nothing drawn.
    QImage none;
    KeStrokeRenderer::draw(&none, stroke, mapping);
    // A null image is left untouched and still null.
    QVERIFY(none.isNull());
}

void TestBoardParts::promptTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QStringList>("admitted");
    QTest::addColumn<QStringList>("waiting");
    // Columns give the prompts when the first flag is set, when only the second is set, and when
    // neither is set.
    QTest::newRow("0") << 0 << QStringList { "0" } << QStringList { "0" } << QStringList { "0" };
    QTest::newRow("2") << 2 << QStringList { "2", "22" } << QStringList { "2", "23" } << QStringList { "2", "23" };
    // Code 3 is the only row here whose prompt differs in all three states.
    QTest::newRow("3") << 3 << QStringList { "4" } << QStringList { "3" } << QStringList { "5" };
    QTest::newRow("4") << 4 << QStringList { "51" } << QStringList { "51" } << QStringList { "51" };
    QTest::newRow("6") << 6 << QStringList { "6" } << QStringList { "6" } << QStringList { "6" };
    // Code 8 prompts only in the first state.
    QTest::newRow("8") << 8 << QStringList { "8" } << QStringList {} << QStringList {};
    QTest::newRow("11") << 11 << QStringList { "11" } << QStringList { "b_Online" } << QStringList { "b_Online" };
    QTest::newRow("18") << 18 << QStringList { "lodingCourseFail" } << QStringList { "lodingCourseFail" }
                        << QStringList { "lodingCourseFail" };
    // These codes prompt with their own number in every state.
    for (int code : { 9, 10, 12, 13, 14, 50, 52, 61, 68, 88 }) {
        const QStringList own { QString::number(code) };
        QTest::addRow("%d", code) << code << own << own << own;
    }
    // Codes without any prompt, including a negative one, give an empty list.
    for (int code : { 5, 7, 15, 62, 63, 66, 99, -1 })
        QTest::addRow("none %d", code) << code << QStringList {} << QStringList {} << QStringList {};
}

void TestBoardParts::promptTable()
{
    QFETCH(int, code);
    QFETCH(QStringList, started);
    QFETCH(QStringList, admitted);
    QFETCH(QStringList, waiting);
    QCOMPARE(KeRoomPrompts::prompts(code, true, true), started);
    // With the first flag set, the second flag makes no difference.
    QCOMPARE(KeRoomPrompts::prompts(code, true, false), started);
    QCOMPARE(KeRoomPrompts::prompts(code, false, true), admitted);
    QCOMPARE(KeRoomPrompts::prompts(code, false, false), waiting);
    // Among all the rows, only code 6 answers the entry.
    QCOMPARE(KeRoomPrompts::answersEntry(code), code == 6);
}

QTEST_MAIN(TestBoardParts)
#include "tst_boardparts.moc"
