// The homework writing board: strokes written with the mouse, undone and
// redone in their own colours, the eraser, the panel shapes, the cursors,
// and snapshots written as JPEG files under the Documents folder.
#include <kehomeworkwrittingboard.h>
#include <kepencolors.h>
#include <kestrokesmoother.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

namespace {

constexpr int kWidth = 400;
constexpr int kRows = 130; // more strokes than the board keeps states for
constexpr int kHeight = 4 * kRows + 20;

// Stroke i runs along its own pixel row, in its own colour.
int rowY(int i)
{
    return 4 * i + 2;
}

QColor rowColor(int i)
{
    return KePenColors::at(i % KePenColors::kCount);
}

} // namespace

class TestHomeworkBoard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void smoothedSegmentsOfAStroke();
    void toolsAndCursors_data();
    void toolsAndCursors();
    void strokesUndoAndRedoInTheirOwnColours();
    void aLongHistoryStepsBackAndForth();
    void theEraserErases();
    void panelShapes();
    void snapshotsAreJpegFilesThatNeverOverwriteEachOther();
    void snapshotArgumentsAreChecked();
    void createdFromQml();
    void writingOverAQuestion();

private:
    // A press at `from`, moves through the points between, a release at `to`.
    void stroke(const QPoint &from, const QPoint &to, int moves = 10);
    void rowStroke(int i) { stroke(QPoint(20, rowY(i)), QPoint(380, rowY(i))); }
    // Which rows show their own colour (true) or nothing (false).
    bool rowsShow(int shown, int from = 0, int to = kRows) const;

    std::unique_ptr<QQuickWindow> m_window;
    KeHomeworkWrittingBoard *m_board = nullptr;
};

void TestHomeworkBoard::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestHomeworkBoard::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(kWidth, kHeight);
    m_board = new KeHomeworkWrittingBoard(m_window->contentItem());
    m_board->setSize(QSizeF(kWidth, kHeight));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHomeworkBoard::cleanup()
{
    m_window.reset();
    m_board = nullptr;
}

void TestHomeworkBoard::stroke(const QPoint &from, const QPoint &to, int moves)
{
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, from);
    for (int k = 1; k <= moves; ++k)
        QTest::mouseMove(m_window.get(), from + (to - from) * k / moves);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, to);
}

bool TestHomeworkBoard::rowsShow(int shown, int from, int to) const
{
    const QImage picture = m_board->picture();
    for (int i = from; i < to; ++i) {
        const QRgb pixel = picture.pixel(200, rowY(i));
        const bool ok = i < shown ? QColor::fromRgba(pixel) == rowColor(i) : qAlpha(pixel) == 0;
        if (!ok) {
            qWarning("row %d of %d shown: %s", i, shown, qPrintable(QColor::fromRgba(pixel).name(QColor::HexArgb)));
            return false;
        }
    }
    return true;
}

void TestHomeworkBoard::smoothedSegmentsOfAStroke()
{
    // Three points give one piece of the eleven points of the weight table.
    const QVector<QPointF> three { { 0.1, 0.2 }, { 0.5, 0.2 }, { 0.5, 0.6 } };
    const QVector<QVector<QPointF>> pieces = KeHomeworkWrittingBoard::segments(three);
    QCOMPARE(pieces.size(), 1);
    const double middle[] = { 0.5, 0.59, 0.66, 0.71, 0.74, 0.75, 0.74, 0.71, 0.66, 0.59, 0.5 };
    const double last[] = { 0, 0.005, 0.02, 0.045, 0.08, 0.125, 0.18, 0.245, 0.32, 0.405, 0.5 };
    QCOMPARE(pieces.first().size(), 11);
    for (int k = 0; k < 11; ++k) {
        const double first = 1 - middle[k] - last[k];
        const QPointF expected = three[0] * first + three[1] * middle[k] + three[2] * last[k];
        QVERIFY(std::abs(pieces.first().at(k).x() - expected.x()) < 1e-12);
        QVERIFY(std::abs(pieces.first().at(k).y() - expected.y()) < 1e-12);
    }
    // Two points: no piece; five: three.
    QVERIFY(KeHomeworkWrittingBoard::segments(three.mid(0, 2)).isEmpty());
    QCOMPARE(KeHomeworkWrittingBoard::segments(three + three.mid(0, 2)).size(), 3);

    // What the mouse gave is kept as given, in fractions of the board.
    stroke(QPoint(40, 100), QPoint(240, 100), 4);
    QCOMPARE(m_board->items().size(), 1);
    const QVector<QPointF> kept = m_board->items().first().points;
    QCOMPARE(kept.size(), 5);
    QCOMPARE(kept.first(), QPointF(40.0 / kWidth, 100.0 / kHeight));
    QCOMPARE(kept.last(), QPointF(240.0 / kWidth, 100.0 / kHeight));
}

void TestHomeworkBoard::toolsAndCursors_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("eraserSize");
    QTest::addColumn<QPoint>("hotSpot"); // y -1: the picture's vertical centre
    QTest::newRow("pen colour 3") << "setPenColor" << 3 << 1 << 1 << 0.02 << QPoint(2, 26);
    QTest::newRow("pen colour 8: nothing") << "setPenColor" << 8 << 1 << 1 << 0.02 << QPoint(2, 26);
    QTest::newRow("big eraser") << "setCursorShapeTypes" << 2 << 2 << 2 << 0.03 << QPoint(2, -1);
    QTest::newRow("small eraser") << "setCursorShapeTypes" << 1 << 2 << 3 << 0.02 << QPoint(2, 20);
    QTest::newRow("hand") << "setCursorShapeTypes" << 4 << 0 << 4 << 0.02 << QPoint(2, 26);
    QTest::newRow("unknown kind keeps the cursor") << "setCursorShapeTypes" << 9 << 2 << 1 << 0.02 << QPoint(2, 26);
}

void TestHomeworkBoard::toolsAndCursors()
{
    QFETCH(QString, call);
    QFETCH(int, argument);
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(double, eraserSize);
    QFETCH(QPoint, hotSpot);
    QCOMPARE(m_board->penColor(), QColor(Qt::black));
    QCOMPARE(m_board->cursorKind(), 1);
    QCOMPARE(m_board->brushWidth(), 0.000997);
    QVERIFY(QMetaObject::invokeMethod(m_board, call.toLatin1().constData(), Q_ARG(int, argument)));
    QCOMPARE(m_board->penMode(), mode);
    QCOMPARE(m_board->cursorKind(), kind);
    QCOMPARE(m_board->eraserSize(), eraserSize);
    QCOMPARE(
        m_board->penColor(), call == "setPenColor" && argument < 8 ? KePenColors::at(argument) : QColor(Qt::black));
    const QCursor cursor = m_board->cursor();
    QVERIFY(!cursor.pixmap().isNull());
    QCOMPARE(cursor.hotSpot().x(), hotSpot.x());
    QCOMPARE(cursor.hotSpot().y(), hotSpot.y() < 0 ? cursor.pixmap().height() / 2 : hotSpot.y());
}

void TestHomeworkBoard::strokesUndoAndRedoInTheirOwnColours()
{
    m_board->changeBrushSize(0.005); // about three pixels on this board
    for (int i = 0; i < 3; ++i) {
        m_board->setPenColor(i);
        rowStroke(i);
    }
    QCOMPARE(m_board->position(), 3);
    QVERIFY(rowsShow(3, 0, 4));

    // A colour picked afterwards changes no stroke already drawn.
    m_board->setPenColor(7);
    m_board->undo();
    QVERIFY(rowsShow(2, 0, 4));
    m_board->undo();
    QVERIFY(rowsShow(1, 0, 4));

    // A new stroke takes the place of the second; the third stays above it.
    m_board->setPenColor(1);
    rowStroke(1);
    QCOMPARE(m_board->items().size(), 3);
    QCOMPARE(m_board->position(), 2);
    QCOMPARE(m_board->items().at(1).color, rowColor(1));
    QCOMPARE(m_board->items().at(2).color, rowColor(2));
    QVERIFY(rowsShow(2, 0, 4));
    m_board->fallback();
    QCOMPARE(m_board->position(), 3);
    QVERIFY(rowsShow(3, 0, 4));
    m_board->fallback(); // nothing above
    QCOMPARE(m_board->position(), 3);

    // A stroke of a press and one move is a short line, and comes back as one.
    m_board->setPenColor(3);
    stroke(QPoint(180, rowY(3)), QPoint(220, rowY(3)), 1);
    QCOMPARE(m_board->items().at(3).points.size(), 2);
    QVERIFY(rowsShow(4, 0, 5));
    m_board->undo();
    QVERIFY(rowsShow(3, 0, 5));
    m_board->fallback();
    QVERIFY(rowsShow(4, 0, 5));

    // A click draws and keeps nothing; clearing empties the board for good.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, rowY(6)));
    QCOMPARE(m_board->items().size(), 4);
    m_board->clearScreen();
    QCOMPARE(m_board->items().size(), 0);
    QCOMPARE(m_board->position(), 0);
    QVERIFY(rowsShow(0, 0, 5));
    m_board->undo();
    m_board->fallback();
    QVERIFY(rowsShow(0, 0, 5));
}

void TestHomeworkBoard::aLongHistoryStepsBackAndForth()
{
    m_board->changeBrushSize(0.005);
    for (int i = 0; i < kRows; ++i) {
        m_board->setPenColor(i % KePenColors::kCount);
        rowStroke(i);
    }
    QVERIFY(rowsShow(kRows));
    // All the way back and forth again: every step shows exactly the first n.
    for (int n = kRows - 1; n >= 0; --n) {
        m_board->undo();
        QVERIFY2(rowsShow(n), qPrintable(QString::number(n)));
    }
    for (int n = 1; n <= kRows; ++n) {
        m_board->fallback();
        QVERIFY2(rowsShow(n), qPrintable(QString::number(n)));
    }
    // Back half-way, write over one, forward over the rest.
    for (int i = 0; i < 70; ++i)
        m_board->undo();
    m_board->setPenColor(60 % KePenColors::kCount);
    rowStroke(60);
    QVERIFY(rowsShow(61));
    for (int i = 0; i < 5; ++i)
        m_board->fallback();
    QVERIFY(rowsShow(66));
    // A resize draws the kept strokes again at the new size.
    m_board->setSize(QSizeF(kWidth, kHeight * 2));
    QCOMPARE(m_board->picture().size(), QSize(kWidth, kHeight * 2));
    QCOMPARE(QColor::fromRgba(m_board->picture().pixel(200, 2 * rowY(65))), rowColor(65));
}

void TestHomeworkBoard::theEraserErases()
{
    m_board->changeBrushSize(0.02);
    rowStroke(10);
    QCOMPARE(QColor::fromRgba(m_board->picture().pixel(200, rowY(10))), QColor(Qt::black));
    m_board->setCursorShapeTypes(1);
    stroke(QPoint(200, 0), QPoint(200, 100));
    QCOMPARE(qAlpha(m_board->picture().pixel(200, rowY(10))), 0);
    QVERIFY(qAlpha(m_board->picture().pixel(100, rowY(10))) > 0);
    QCOMPARE(m_board->items().size(), 2);
    QVERIFY(m_board->items().at(1).erase);
    // Undone, the stroke is whole again; redone, erased again.
    m_board->undo();
    QCOMPARE(QColor::fromRgba(m_board->picture().pixel(200, rowY(10))), QColor(Qt::black));
    m_board->fallback();
    QCOMPARE(qAlpha(m_board->picture().pixel(200, rowY(10))), 0);
    // The hand draws nothing.
    m_board->setCursorShapeTypes(4);
    stroke(QPoint(20, 300), QPoint(380, 300));
    QCOMPARE(m_board->items().size(), 2);
    QCOMPARE(qAlpha(m_board->picture().pixel(200, 300)), 0);
}

void TestHomeworkBoard::panelShapes()
{
    m_board->setPenColor(1);
    // An ellipse filling the middle half of the board, not rotated: its
    // outline crosses the board's vertical centre line at a quarter height.
    m_board->drawLocalGraphic(QStringLiteral("{\"command\":\"ellipse\",\"content\":{\"angle\":\"0\",\"height\":\"0.5\","
                                             "\"width\":\"0.5\",\"x\":\"0.25\",\"y\":\"0.25\"},\"domain\":\"draw\"}"));
    QCOMPARE(m_board->items().size(), 1);
    const auto outlineAt = [this](int x, int y) {
        const QImage picture = m_board->picture();
        int best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            best = std::max(best, qAlpha(picture.pixel(x, y + dy)));
        return best;
    };
    QVERIFY(outlineAt(200, kHeight / 4) > 0);
    QCOMPARE(qAlpha(m_board->picture().pixel(200, kHeight / 2)), 0);

    // A polygon path clears along its way, 0.02 of the board height wide.
    m_board->changeBrushSize(0.02);
    rowStroke(60);
    m_board->drawLocalGraphic(QStringLiteral("{\"command\":\"polygon\",\"content\":{\"trail\":[{\"x\":\"0.5\",\"y\":"
                                             "\"0.3\"},{\"x\":\"0.5\",\"y\":\"0.6\"}]},\"domain\":\"draw\"}"));
    QCOMPARE(qAlpha(m_board->picture().pixel(200, rowY(60))), 0);
    QVERIFY(qAlpha(m_board->picture().pixel(100, rowY(60))) > 0);
    // Shapes are undone like strokes.
    m_board->undo();
    QVERIFY(qAlpha(m_board->picture().pixel(200, rowY(60))) > 0);
    m_board->undo();
    m_board->undo();
    QCOMPARE(outlineAt(200, kHeight / 4), 0);

    // Other domains, other commands and broken text draw nothing.
    const int before = m_board->items().size();
    m_board->drawLocalGraphic(QStringLiteral("{\"command\":\"ellipse\",\"content\":{},\"domain\":\"page\"}"));
    m_board->drawLocalGraphic(QStringLiteral("{\"command\":\"trail\",\"content\":{},\"domain\":\"draw\"}"));
    m_board->drawLocalGraphic(QStringLiteral("{\"command\":"));
    QCOMPARE(m_board->items().size(), before);
}

void TestHomeworkBoard::snapshotsAreJpegFilesThatNeverOverwriteEachOther()
{
    const QString folder = KeHomeworkWrittingBoard::snapshotFolder();
    QCOMPARE(folder, QDir::homePath() + QStringLiteral("/Documents/Kelo/writtingGrap"));
    QVERIFY(QDir(folder).exists());

    // A 400 x 300 item, half red, half transparent.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nItem { width: 400; height: 300\n"
                      "Rectangle { width: 200; height: 300; color: \"red\" } }\n",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    item->setParentItem(m_window->contentItem());

    // What the scene graph gives for the transparent half: without alpha
    // (the software renderer) there is nothing to whiten.
    const QSharedPointer<QQuickItemGrabResult> own = item->grabToImage();
    QVERIFY(own);
    QSignalSpy ownReady(own.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ownReady.wait());
    const QColor behind = own->image().pixelColor(300, 150);
    const QColor expectedBehind = behind.alpha() == 0 ? QColor(Qt::white) : QColor(behind.rgb());

    QSignalSpy saved(m_board, &KeHomeworkWrittingBoard::sigBeSavedGrapAnswer);
    m_board->grapItemImage(item);
    m_board->grapItemImage(item);
    QTRY_COMPARE(saved.size(), 2);
    QStringList paths;
    for (const QList<QVariant> &args : qAsConst(saved)) {
        const QString path = args.at(0).toString();
        QCOMPARE(args.at(1).toInt(), 400);
        QCOMPARE(args.at(2).toInt(), 300);
        QVERIFY2(path.startsWith(folder + '/') && path.endsWith(QStringLiteral(".jpg")), qPrintable(path));
        const QImage image(path, "JPG");
        QCOMPARE(image.size(), QSize(400, 300));
        const QColor red = image.pixelColor(100, 150);
        QVERIFY(red.red() > 230 && red.green() < 30);
        const QColor other = image.pixelColor(300, 150);
        QVERIFY2(std::abs(other.red() - expectedBehind.red()) < 12
                && std::abs(other.green() - expectedBehind.green()) < 12
                && std::abs(other.blue() - expectedBehind.blue()) < 12,
            qPrintable(other.name() + QLatin1Char(' ') + expectedBehind.name()));
        paths << path;
    }
    // Two snapshots within a second are two files.
    QVERIFY(paths.at(0) != paths.at(1));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    for (const QString &path : paths)
        QVERIFY(QFile::remove(path));
}

void TestHomeworkBoard::snapshotArgumentsAreChecked()
{
    QSignalSpy saved(m_board, &KeHomeworkWrittingBoard::sigBeSavedGrapAnswer);
    QObject notAnItem;
    QQuickItem windowless; // no window: nothing to grab
    windowless.setSize(QSizeF(10, 10));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("grapItemImage not a visual item"));
    m_board->grapItemImage(&notAnItem);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("grapItemImage not a visual item"));
    m_board->grapItemImage(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot grab"));
    m_board->grapItemImage(&windowless);
    // A direct call with no snapshot under way does nothing either.
    m_board->saveIamge();
    // A snapshot after them still works (the board's own picture here).
    m_board->grapItemImage(m_board);
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(1).toInt(), kWidth);
    QVERIFY(QFile::remove(saved.first().at(0).toString()));
}

void TestHomeworkBoard::createdFromQml()
{
    qmlRegisterType<KeHomeworkWrittingBoard>("KeHomeworkWrittingBoard", 1, 0, "KeHomeworkWrittingBoard");
    QQmlEngine engine;
    QList<QQmlError> warnings;
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &w) { warnings << w; });
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport KeHomeworkWrittingBoard 1.0\n"
                      "KeHomeworkWrittingBoard {\n"
                      "    width: 200; height: 100\n"
                      "    onSigBeSavedGrapAnswer: console.log(imageUrl, imgWidth, imgHeight)\n"
                      "    Component.onCompleted: { setPenColor(5); changeBrushSize(0.003906); undo(); fallback(); "
                      "clearScreen() }\n"
                      "}\n",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QStringList texts;
    for (const QQmlError &w : qAsConst(warnings))
        texts << w.toString();
    QVERIFY2(warnings.isEmpty(), qPrintable(texts.join('\n')));
    auto *board = qobject_cast<KeHomeworkWrittingBoard *>(object.get());
    QVERIFY(board);
    QCOMPARE(board->penColor(), QColor("#363aee"));
    QCOMPARE(board->brushWidth(), 0.003906);
    QCOMPARE(board->picture().size(), QSize(200, 100));
}

void TestHomeworkBoard::writingOverAQuestion()
{
    // The board as the question views use it: over a question, the student
    // writes an answer, rings it and ticks it. With KE_SCREENSHOT_DIR set the
    // window is saved there as a picture.
    m_window.reset();
    qmlRegisterType<KeHomeworkWrittingBoard>("KeHomeworkWrittingBoard", 1, 0, "KeHomeworkWrittingBoard");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport KeHomeworkWrittingBoard 1.0\n"
                      "Window { width: 640; height: 400; visible: true\n"
                      "  Rectangle { objectName: \"page\"; anchors.fill: parent; color: \"#f4f6f8\"\n"
                      "  Rectangle { x: 20; y: 20; width: 600; height: 360; color: \"white\"; radius: 6\n"
                      "    border.color: \"#d8dde3\"\n"
                      "    Text { x: 24; y: 20; text: \"3.  12 + 35 = ____      48 - 19 = ____\"; font.pixelSize: 24;"
                      " color: \"#333333\" }\n"
                      "    KeHomeworkWrittingBoard { objectName: \"board\"; anchors.fill: parent } } } }\n",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *board = window->findChild<KeHomeworkWrittingBoard *>("board");
    QVERIFY(board);

    const QPointF origin = board->mapToScene(QPointF(0, 0));
    const auto write = [&](const QVector<QPointF> &path) {
        QVector<QPoint> at;
        for (int i = 0; i + 1 < path.size(); ++i) {
            for (int k = 0; k < 6; ++k)
                at << (origin + path.at(i) + (path.at(i + 1) - path.at(i)) * k / 6.0).toPoint();
        }
        at << (origin + path.last()).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at.first());
        for (int i = 1; i < at.size(); ++i)
            QTest::mouseMove(window, at.at(i));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at.last());
    };
    board->setPenColor(5);
    board->changeBrushSize(0.008);
    // "47" on the first blank.
    write({ { 190, 48 }, { 176, 78 }, { 204, 78 } });
    write({ { 198, 56 }, { 198, 92 } });
    write({ { 212, 52 }, { 236, 52 }, { 222, 92 } });
    // "29" on the second, the 9 a loop and a tail.
    write({ { 412, 58 }, { 422, 50 }, { 434, 54 }, { 432, 66 }, { 414, 88 }, { 438, 88 } });
    write({ { 468, 58 }, { 456, 52 }, { 448, 62 }, { 456, 70 }, { 468, 62 }, { 468, 58 }, { 466, 92 } });
    // Working below, then the teacher's colour: a ring and a tick.
    board->changeBrushSize(0.005);
    write({ { 40, 180 }, { 60, 170 }, { 90, 176 }, { 120, 168 }, { 150, 178 }, { 180, 170 }, { 210, 176 } });
    write({ { 40, 220 }, { 70, 212 }, { 100, 222 }, { 130, 210 }, { 160, 220 } });
    board->setPenColor(1);
    board->drawLocalGraphic(QStringLiteral("{\"command\":\"ellipse\",\"content\":{\"angle\":\"-8\","
                                           "\"height\":\"0.2\",\"width\":\"0.16\",\"x\":\"0.27\",\"y\":\"0.07\"},"
                                           "\"domain\":\"draw\"}"));
    board->changeBrushSize(0.01);
    write({ { 262, 70 }, { 274, 86 }, { 300, 44 } });
    QCOMPARE(board->items().size(), 9);
    auto *page = window->findChild<QQuickItem *>("page");
    QVERIFY(page);
    const QSharedPointer<QQuickItemGrabResult> grab = page->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait());
    const QImage shot = grab->image();
    // The answer's ink over the white page.
    const QColor ink = shot.pixelColor((origin + QPointF(198, 74)).toPoint());
    QVERIFY2(ink.blue() > 150 && ink.red() < 120, qPrintable(ink.name()));
    const QString dir = qEnvironmentVariable("KE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + QStringLiteral("/55-homework-writing-board.png")));
}

QTEST_MAIN(TestHomeworkBoard)
#include "tst_homeworkboard.moc"
