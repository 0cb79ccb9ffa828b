// The board's drawing path: smoothing, the polyline drawn for a stroke, the
// pieces a stroke goes out in, and the pictures the board keeps so that a
// page is not drawn from scratch each time; a kept picture must never show
// what its page no longer holds.
#include "roompeer.h"

#include <keboardcanvas.h>
#include <keboardformat.h>
#include <keboardmodel.h>
#include <kepagepicture.h>
#include <kestroke.h>
#include <kestrokecapture.h>
#include <kestrokerenderer.h>
#include <kestrokesmoother.h>
#include <messagemodel.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// A horizontal stroke at height y (fraction), from x 0.1 to 0.9.
QString rowStroke(double y, unsigned rgb = 0x0000ff, bool eraser = false, double width = 0.01)
{
    QList<QPointF> points;
    for (int k = 0; k <= 8; ++k)
        points << QPointF(0.1 + k * 0.1, y);
    return KeBoardFormat::trail(points, width, rgb, eraser);
}

QList<Msg> messagesOf(const QStringList &commands)
{
    QList<Msg> out;
    for (const QString &c : commands)
        out << Msg { c, QStringLiteral("7001") };
    return out;
}

KeBoardMapping boardMapping(double width = kWidth, double height = kHeight)
{
    KeBoardMapping m;
    m.width = width;
    m.height = height;
    m.contentHeight = height;
    m.referenceHeight = height;
    return m;
}

// What a canvas that never saw anything else draws for these commands.
QImage drawnAfresh(const QList<Msg> &messages, const KeBoardMapping &mapping)
{
    KeBoardCanvas fresh;
    fresh.show(messages, mapping);
    return fresh.image();
}

int alphaAt(const QImage &image, double fx, double fy)
{
    return qAlpha(image.pixel(int(fx * image.width()), int(fy * image.height())));
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

double distanceToPolyline(const QPointF &p, const QVector<QPointF> &line)
{
    double best = 1e9;
    for (int i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line.at(i), line.at(i + 1)));
    return best;
}

} // namespace

using Ranges = QList<QPair<int, int>>; // first and last point of each piece

class TestBoardInk : public QObject
{
    Q_OBJECT
private slots:
    void threePointsSmoothIntoElevenSamples();
    void storedTrailsReadAlikeInAnyLayout_data();
    void storedTrailsReadAlikeInAnyLayout();
    void drawnPolylineFollowsTheSmoothedCurve_data();
    void drawnPolylineFollowsTheSmoothedCurve();
    void strokesGoOutAsExactTrailTexts_data();
    void strokesGoOutAsExactTrailTexts();
    void pagePictureStepsBackFromKeptStates();
    void keptPagesAreNeverStale();
    void liveMarksGiveWayToTheKeptStroke();
    void boardUndoAndClearThroughTheRoomModel();
};

void TestBoardInk::threePointsSmoothIntoElevenSamples()
{
    // The weights of the first, middle and last point at t = 0, 0.1, ..., 1.
    const double first[] = { 0.5, 0.405, 0.32, 0.245, 0.18, 0.125, 0.08, 0.045, 0.02, 0.005, 0 };
    const double middle[] = { 0.5, 0.59, 0.66, 0.71, 0.74, 0.75, 0.74, 0.71, 0.66, 0.59, 0.5 };
    const double last[] = { 0, 0.005, 0.02, 0.045, 0.08, 0.125, 0.18, 0.245, 0.32, 0.405, 0.5 };
    const KeStrokeSmoother::Weights &w = KeStrokeSmoother::weights();
    for (int k = 0; k < KeStrokeSmoother::kSamples; ++k) {
        QVERIFY(std::abs(w[0][k] - first[k]) < 1e-12);
        QVERIFY(std::abs(w[1][k] - middle[k]) < 1e-12);
        QVERIFY(std::abs(w[2][k] - last[k]) < 1e-12);
    }
    // Three points far apart on each axis make every weight visible.
    const QPointF p0(0, 0), p1(100, 0), p2(100, 1000);
    const QVector<QPointF> smoothed = KeStroke::smooth({ p0, p1, p2 });
    QCOMPARE(smoothed.size(), 11);
    for (int k = 0; k < 11; ++k) {
        const QPointF expected(100 * (middle[k] + last[k]), 1000 * last[k]);
        QVERIFY2(
            std::abs(smoothed.at(k).x() - expected.x()) < 1e-9 && std::abs(smoothed.at(k).y() - expected.y()) < 1e-9,
            qPrintable(QStringLiteral("sample %1").arg(k)));
    }
    // The curve runs from half-way between P0 and P1 to half-way between P1 and P2.
    QCOMPARE(smoothed.first(), QPointF(50, 0));
    QCOMPARE(smoothed.last(), QPointF(100, 500));
    // Two points are a dot at the first.
    QCOMPARE(KeStroke::smooth({ p0, p1 }).size(), 2);
    QCOMPARE(KeStroke::smooth({ p0, p1 }).first(), p0);
}

void TestBoardInk::storedTrailsReadAlikeInAnyLayout_data()
{
    QTest::addColumn<QString>("command");
    const QList<QPointF> points { { 0.1, 0.2 }, { -70, 0.25 }, { 0.3, 1e300 }, { 0.4, 0.1234567 } };
    QTest::newRow("pencil with width type") << KeBoardFormat::trail(points, 0.003906, 0x00aeef, false);
    QTest::newRow("pencil without") << KeBoardFormat::trail(points, 0.000997, 0xff0000, false);
    QTest::newRow("eraser") << KeBoardFormat::trail(points, 0.03, 0, true);
    QTest::newRow("one point") << KeBoardFormat::trail(points.mid(0, 1), 0.01, 0x123456, false);
    QTest::newRow("no points") << KeBoardFormat::trail({}, 0.01, 0x123456, false);
    QTest::newRow("odd texts") << QStringLiteral("{\"command\":\"trail\",\"content\":{\"color\":\"zz\",\"trail\":"
                                                 "[{\"x\":\"nan\",\"y\":\"\"},{\"x\":\"1e3\",\"y\":\"-inf\"}],"
                                                 "\"type\":\"marker\",\"width\":\"7\"},\"domain\":\"draw\"}");
    QString forms;
    const char *const numbers[]
        = { ".5", "5.", "-0.000000", "12.3456789012345678", "+1", " 2", "0.1e1", "-", "0.0000001" };
    for (const char *n : numbers)
        forms += QStringLiteral("%1{\"x\":\"%2\",\"y\":\"0.5\"}").arg(forms.isEmpty() ? "" : ",", QLatin1String(n));
    QTest::newRow("number forms") << QStringLiteral(
                                         "{\"command\":\"trail\",\"content\":{\"color\":\"000000\",\"trail\":[")
            + forms + QStringLiteral("],\"type\":\"pencil\",\"width\":\"0.01\"},\"domain\":\"draw\"}");
}

void TestBoardInk::storedTrailsReadAlikeInAnyLayout()
{
    // The boards' own compact text and the same object written another way
    // (spaced, members reordered by a reader) are one stroke.
    QFETCH(QString, command);
    const QJsonObject object = QJsonDocument::fromJson(command.toUtf8()).object();
    QVERIFY(!object.isEmpty());
    const QString spaced = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    QVERIFY(spaced != command);
    const KeStroke compact = KeStroke::parse(command);
    const KeStroke other = KeStroke::parse(spaced);
    QCOMPARE(int(compact.kind), int(KeStroke::Trail));
    QCOMPARE(int(other.kind), int(KeStroke::Trail));
    QCOMPARE(compact.points, other.points);
    QCOMPARE(compact.smoothed, other.smoothed);
    QCOMPARE(compact.color, other.color);
    QCOMPARE(compact.width, other.width);
    QCOMPARE(compact.erase, other.erase);
    for (const QPointF &p : compact.points) {
        QVERIFY(std::isfinite(p.x()) && std::abs(p.x()) <= KeStroke::kCoordinateLimit);
        QVERIFY(std::isfinite(p.y()) && std::abs(p.y()) <= KeStroke::kCoordinateLimit);
    }
    // A text cut short, or with something after it, is no stroke.
    QCOMPARE(int(KeStroke::parse(command.left(command.size() - 1)).kind), int(KeStroke::None));
    QCOMPARE(int(KeStroke::parse(command + QStringLiteral("x")).kind), int(KeStroke::None));
}

void TestBoardInk::drawnPolylineFollowsTheSmoothedCurve_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::newRow("straight") << QVector<QPointF> { { 0.1, 0.5 }, { 0.2, 0.5 }, { 0.3, 0.5 }, { 0.4, 0.5 } };
    QTest::newRow("zigzag") << QVector<QPointF> { { 0.1, 0.1 }, { 0.2, 0.9 }, { 0.3, 0.1 }, { 0.4, 0.9 },
        { 0.5, 0.1 } };
    QVector<QPointF> hand;
    for (int k = 0; k < 38; ++k)
        hand << QPointF(0.1 + k * 0.002, 0.3 + (k % 5) * 0.001);
    QTest::newRow("hand-drawn wobble") << hand;
    QVector<QPointF> circle;
    for (int k = 0; k < 30; ++k)
        circle << QPointF(0.5 + 0.3 * std::cos(k * 0.3), 0.5 + 0.3 * std::sin(k * 0.3));
    QTest::newRow("circle") << circle;
}

void TestBoardInk::drawnPolylineFollowsTheSmoothedCurve()
{
    QFETCH(QVector<QPointF>, points);
    const auto toPixels = [](const QPointF &p) {
        return QPointF(p.x() * 1920, p.y() * 1080);
    };
    const QVector<QPointF> line = KeStrokeRenderer::screenCurve(points, toPixels);
    QVector<QPointF> full;
    for (const QPointF &p : KeStroke::smooth(points))
        full << toPixels(p);
    // Same ends, fewer points, and every sample of the full curve within
    // the tolerance of what is drawn.
    QCOMPARE(line.first(), full.first());
    QVERIFY(std::abs(line.last().x() - full.last().x()) < 1e-9 && std::abs(line.last().y() - full.last().y()) < 1e-9);
    QVERIFY(line.size() <= full.size());
    for (const QPointF &p : full)
        QVERIFY2(distanceToPolyline(p, line) <= KeStrokeRenderer::kTolerance + 1e-9,
            qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
}

void TestBoardInk::strokesGoOutAsExactTrailTexts_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<Ranges>("chunks");
    QTest::newRow("2 points") << 2 << Ranges { { 0, 1 } };
    QTest::newRow("38 points") << 38 << Ranges { { 0, 37 }, { 35, 37 } };
    QTest::newRow("71 points") << 71 << Ranges { { 0, 37 }, { 35, 70 }, { 70, 70 } };
}

void TestBoardInk::strokesGoOutAsExactTrailTexts()
{
    QFETCH(int, points);
    QFETCH(Ranges, chunks);
    StudentData data;
    TemporaryParameter room;
    fillLaunchRecords(data);
    data.m_midHeight = kHeight;
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    auto *board = new TrailBoard(&data, &room, window.contentItem());
    board->setSize(QSizeF(kWidth, kHeight));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A tool-bar pen, thick enough for a dot to show.
    board->changeBrushSize(0.003906);
    const auto at = [](int i) {
        return QPoint(20 + 5 * i, 100 + (i % 2) * 3);
    };
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at(0));
    for (int i = 1; i < points; ++i)
        QTest::mouseMove(&window, at(i));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at(points - 1));

    const QList<Msg> kept = board->pageCopy().messages;
    QCOMPARE(kept.size(), chunks.size());
    for (int c = 0; c < chunks.size(); ++c) {
        QString trail;
        for (int i = chunks.at(c).first; i <= chunks.at(c).second; ++i) {
            trail += QStringLiteral("%1{\"x\":\"%2\",\"y\":\"%3\"}")
                         .arg(i == chunks.at(c).first ? "" : ",")
                         .arg(at(i).x() / double(kWidth), 0, 'f', 6)
                         .arg(at(i).y() / double(kHeight), 0, 'f', 6);
        }
        const QString expected = QStringLiteral("{\"command\":\"trail\",\"content\":{\"color\":\"000000\",\"trail\":[")
            + trail
            + QStringLiteral("],\"type\":\"pencil\",\"width\":\"0.003906\",\"widthType\":\"1\"},\"domain\":\"draw\"}");
        QCOMPARE(kept.at(c).command, expected);
        QCOMPARE(kept.at(c).userId, QStringLiteral("temp"));
    }
    // What was drawn live is on the picture, and nothing else.
    const QImage picture = board->picture();
    const QRect around = QRect(at(0), at(points - 1)).normalized().adjusted(-3, -3, 3, 3);
    int inside = 0, outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 0)
                ++(around.contains(x, y) ? inside : outside);
        }
    }
    QVERIFY(inside > 0);
    QCOMPARE(outside, 0);
}

void TestBoardInk::pagePictureStepsBackFromKeptStates()
{
    // Items are one-pixel rows of their own colour, so a picture says which
    // items it shows; the drawer records what it was asked to draw.
    constexpr int kItems = 130;
    QVector<QPair<int, int>> asked;
    const KePagePicture::DrawItems draw = [&asked](QPainter *painter, int from, int to) {
        asked << qMakePair(from, to);
        for (int i = from; i < to; ++i)
            painter->fillRect(QRect(0, i, 10, 1), QColor::fromHsv(i * 2 % 360, 255, 255));
    };
    const auto shows = [](const QImage &image, int n) {
        for (int i = 0; i < kItems; ++i) {
            const bool drawn = qAlpha(image.pixel(5, i)) == 255;
            if (drawn != (i < n))
                return false;
        }
        return true;
    };
    KePagePicture picture;
    picture.reset(QSize(10, kItems));
    // A whole page drawn at once keeps the latest state before its end.
    picture.show(kItems, draw);
    QVERIFY(shows(picture.image(), kItems));
    asked.clear();
    picture.show(kItems - 5, draw);
    QCOMPARE(asked, (QVector<QPair<int, int>> { { 120, kItems - 5 } }));
    QVERIFY(shows(picture.image(), kItems - 5));

    // Grown an item at a time (a board being written on), it keeps more.
    picture.reset(QSize(10, kItems));
    for (int n = 1; n <= kItems; ++n)
        picture.show(n, draw);
    QVERIFY(shows(picture.image(), kItems));

    // Every step back draws at most the items since a kept state.
    for (int n = kItems - 1; n >= 0; --n) {
        asked.clear();
        picture.show(n, draw);
        QVERIFY2(shows(picture.image(), n), qPrintable(QString::number(n)));
        int drawnItems = 0;
        for (const auto &range : asked)
            drawnItems += range.second - range.first;
        if (n >= kItems - KePagePicture::kCheckpoints * KePagePicture::kCheckpointEvery)
            QVERIFY2(drawnItems < KePagePicture::kCheckpointEvery, qPrintable(QString::number(n)));
    }
    // Forward again draws only the new item.
    asked.clear();
    picture.show(1, draw);
    QCOMPARE(asked, (QVector<QPair<int, int>> { { 0, 1 } }));

    // Items that changed are not taken from a state that showed the old ones.
    picture.show(100, draw);
    picture.forgetFrom(50);
    asked.clear();
    picture.show(100, draw);
    QVERIFY(!asked.isEmpty() && asked.first().first <= 50);
    // Marks drawn over the picture are dropped by a rebuild.
    QPainter(picture.canvas()).fillRect(QRect(0, 120, 10, 1), Qt::red);
    picture.invalidate();
    picture.show(100, draw);
    QVERIFY(shows(picture.image(), 100));
}

void TestBoardInk::keptPagesAreNeverStale()
{
    const KeBoardMapping mapping = boardMapping();
    QStringList a, b;
    for (int i = 0; i < 60; ++i)
        a << rowStroke(0.05 + 0.015 * i, 0x0000ff);
    b << rowStroke(0.5, 0xff0000);
    KeBoardCanvas canvas;

    // Each state the canvas reaches, however it got there, is the picture a
    // fresh canvas draws for the same commands.
    const auto check = [&](const QStringList &commands, const char *step) {
        canvas.show(messagesOf(commands), mapping);
        QVERIFY2(canvas.image() == drawnAfresh(messagesOf(commands), mapping), step);
    };
    check(a, "page A");
    check(b, "page B");
    check(a, "back to A");
    QVERIFY(canvas.keptPages() >= 1);
    QStringList grown = a;
    grown << rowStroke(0.97, 0x00ff00);
    check(grown, "A with a new stroke");
    QVERIFY(alphaAt(canvas.image(), 0.5, 0.97) > 0);
    check(b, "B again");
    check(a, "A back without the new stroke (undone)");
    QCOMPARE(alphaAt(canvas.image(), 0.5, 0.97), 0);
    QStringList undone = a.mid(0, 40);
    check(undone, "A with 20 strokes undone");
    QCOMPARE(alphaAt(canvas.image(), 0.5, 0.05 + 0.015 * 50), 0);
    QStringList erased = a;
    erased << rowStroke(0.05 + 0.015 * 10, 0xffffff, true, 0.03);
    check(erased, "A with an eraser stroke");
    QCOMPARE(alphaAt(canvas.image(), 0.5, 0.05 + 0.015 * 10), 0);
    check({}, "A cleared");
    QVERIFY(canvas.image() == drawnAfresh({}, mapping));
    check(b, "B after A was cleared");
    check(a, "A as it was before the clear");
    // A different middle stroke is a different page.
    QStringList other = a;
    other[30] = rowStroke(0.05 + 0.015 * 30, 0xff00ff);
    check(other, "A with one stroke changed");

    // A stroke drawn over the picture by the board is dropped unless it is
    // kept, and counted when it is.
    QPainter(canvas.canvas()).fillRect(QRect(0, 290, 400, 5), Qt::black);
    check(other, "A again, live marks dropped");
    QCOMPARE(alphaAt(canvas.image(), 0.5, 0.97), 0);
    // Another board size draws everything anew.
    const KeBoardMapping bigger = boardMapping(800, 600);
    canvas.show(messagesOf(b), bigger);
    QVERIFY(canvas.image() == drawnAfresh(messagesOf(b), bigger));
    QCOMPARE(canvas.keptPages(), 0);
}

void TestBoardInk::liveMarksGiveWayToTheKeptStroke()
{
    // A stroke drawn live while the room's strokes arrive: once it is kept,
    // the picture is what its commands draw, with no trace of the live marks,
    // also where a copy of the picture was kept while they were on it.
    const KeBoardMapping mapping = boardMapping();
    QStringList commands;
    for (int i = 0; i < 39; ++i)
        commands << rowStroke(0.05 + 0.015 * i, 0x0000ff);
    KeBoardCanvas canvas;
    canvas.show(messagesOf(commands), mapping);
    QPainter(canvas.canvas()).fillRect(QRect(0, 290, 400, 5), Qt::black);
    for (int i = 0; i < 3; ++i) {
        commands << rowStroke(0.7 + 0.01 * i, 0x00ff00);
        canvas.append(Msg { commands.last(), QStringLiteral("42") }, KeStroke::parse(commands.last()), false);
    }
    commands << rowStroke(0.9, 0xff0000);
    canvas.dropLiveMarks();
    canvas.append(Msg { commands.last(), QStringLiteral("0") }, KeStroke::parse(commands.last()), false);
    QVERIFY(canvas.image() == drawnAfresh(messagesOf(commands), mapping));
    // Stepping back over the kept copy shows no live marks either.
    commands.removeLast();
    canvas.show(messagesOf(commands), mapping);
    QVERIFY(canvas.image() == drawnAfresh(messagesOf(commands), mapping));
}

void TestBoardInk::boardUndoAndClearThroughTheRoomModel()
{
    // Strokes drawn with the mouse, undone and cleared through the room
    // model, and pages turned: the picture follows each change.
    StudentData data;
    TemporaryParameter room;
    fillLaunchRecords(data);
    data.m_midHeight = kHeight;
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    auto *board = new TrailBoard(&data, &room, window.contentItem());
    board->setSize(QSizeF(kWidth, kHeight));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto drawRow = [&](int y) {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(40, y));
        for (int x = 60; x <= 360; x += 20)
            QTest::mouseMove(&window, QPoint(x, y));
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(360, y));
    };
    board->changeBrushSize(0.01);
    const int rows = 50;
    for (int i = 0; i < rows; ++i)
        drawRow(20 + 5 * i);
    QCOMPARE(board->handler()->board()->currentPage().messages.size(), rows);
    QVERIFY(qAlpha(board->picture().pixel(200, 20 + 5 * (rows - 1))) > 0);

    board->undo();
    QTRY_COMPARE(qAlpha(board->picture().pixel(200, 20 + 5 * (rows - 1))), 0);
    QVERIFY(qAlpha(board->picture().pixel(200, 20 + 5 * (rows - 2))) > 0);
    board->undo();
    board->undo();
    QTRY_COMPARE(qAlpha(board->picture().pixel(200, 20 + 5 * (rows - 3))), 0);
    QVERIFY(qAlpha(board->picture().pixel(200, 20)) > 0);

    // A new page is blank; back on the first it is as it was left.
    board->addPage();
    QTRY_COMPARE(qAlpha(board->picture().pixel(200, 20)), 0);
    board->goPage(0);
    QTRY_VERIFY(qAlpha(board->picture().pixel(200, 20)) > 0);
    QCOMPARE(qAlpha(board->picture().pixel(200, 20 + 5 * (rows - 1))), 0);
    drawRow(280);
    QVERIFY(qAlpha(board->picture().pixel(200, 280)) > 0);
    board->clearScreen();
    QTRY_COMPARE(qAlpha(board->picture().pixel(200, 20)), 0);
    QCOMPARE(qAlpha(board->picture().pixel(200, 280)), 0);
    board->goPage(1);
    board->goPage(0);
    QTRY_COMPARE(board->pageCopy().currentPage, 0);
    QCOMPARE(qAlpha(board->picture().pixel(200, 20)), 0);
}

QTEST_MAIN(TestBoardInk)
#include "tst_boardink.moc"
