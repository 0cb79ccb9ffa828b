/*
 * Drives a TrailBoard through mouse input, stored pages and room traffic, and checks what it
 * sends, keeps in its page copy and paints. Tests that need input or the wire put the board in a
 * shown QQuickWindow and connect its SocketHandler to a RoomPeer with enterAndStart; lines the
 * peer received are then picked by command with linesWith and decoded with bodyOf and trailOf.
 * Other tests build a windowless board into m_board and feed it MessageModel pages, raw frames or
 * handler signals directly. init gives every test fresh StudentData and TemporaryParameter objects
 * that the board is built on and whose fields tests set and read; cleanup destroys board and
 * window first. Paint is checked by pixel alpha at fractions of the board size.
 */
#include "roompeer.h"

#include <keboardformat.h>
#include <keboardmodel.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <processcontrol.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

namespace {

// Board size in pixels; coordinates in commands are fractions of it, e.g. x 100 becomes 0.25.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// content is raw JSON text and is left out when empty, e.g. serverBody("startClass", "{...}")
// gives {"domain":"server","command":"startClass","content":{...}}.
QString serverBody(const QString &command, const QString &content = QString())
{
    QString body = QStringLiteral("{\"domain\":\"server\",\"command\":\"%1\"").arg(command);
    if (!content.isEmpty())
        body += QStringLiteral(",\"content\":") + content;
    return body + QLatin1Char('}');
}

// The JSON object of a line as the server received it ("n#{...}" or "n#SYSTEM{...}").
QJsonObject bodyOf(const QString &line)
{
    // Starting at the first brace skips any "n#" or "n#SYSTEM" prefix before the object.
    return QJsonDocument::fromJson(line.mid(line.indexOf(QLatin1Char('{'))).toUtf8()).object();
}

QStringList linesWith(const RoomPeer &peer, const QString &command)
{
    QStringList out;
    // Matches the compact serialisation only; a line with blanks around the colon would not be
    // found.
    const QString needle = QStringLiteral("\"command\":\"%1\"").arg(command);
    for (const QString &line : peer.commands()) {
        if (line.contains(needle))
            out << line;
    }
    return out;
}

QJsonArray trailOf(const QString &command)
{
    return bodyOf(command).value("content").toObject().value("trail").toArray();
}

// Point i of the synthetic strokes: x steps right, y wobbles a little.
QPoint strokePoint(int i)
{
    // E.g. i = 0 gives (10, 100) and i = 7 gives (31, 100); y repeats every seven points, so
    // strokes stay in rows 100 to 106.
    return QPoint(10 + 3 * i, 100 + i % 7);
}

QString xOf(int i)
{
    // The x text a trail must carry for point i, formatted by the board's own
    // KeBoardFormat::fixed, e.g. i = 0 gives 10 / 400.
    return KeBoardFormat::fixed(strokePoint(i).x() / double(kWidth));
}

// Builds a draw "trail" command from fractional points; type is left out when empty, which the "no
// type" row of storedTrailTypes needs.
QString trailBody(const QList<QPointF> &points, double width, const QString &color, const QString &type)
{
    QJsonArray trail;
    for (const QPointF &p : points)
        trail.append(QJsonObject { { "x", KeBoardFormat::fixed(p.x()) }, { "y", KeBoardFormat::fixed(p.y()) } });
    QJsonObject content { { "trail", trail }, { "width", KeBoardFormat::strokeWidth(width) }, { "color", color } };
    if (!type.isEmpty())
        content.insert("type", type);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { "command", "trail" }, { "content", content }, { "domain", "draw" } })
            .toJson(QJsonDocument::Compact));
}

int alphaAt(const QImage &image, double fx, double fy)
{
    // fx and fy are fractions truncated to a pixel, e.g. (0.5, 0.3) on 400 × 300 reads pixel (200,
    // 90).
    return qAlpha(image.pixel(int(fx * image.width()), int(fy * image.height())));
}

// Records every image name handed to taskkill and reports 0 without acting on it; installed
// through setInstance so the exit test can see what the board asks to end.
struct ProcessRecorder : KeProcessControl
{
    QStringList images;
    // The comma expression appends the name, then yields 0.
    int taskkill(const QString &image) override { return images << image, 0; }
    QString programPath(const QString &dir, const QString &image) const override { return dir + '/' + image; }
};

} // namespace

using Ranges = QList<QPair<int, int>>;

class TestTrailBoard : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before and cleanup after every test function.
    void init();
    void cleanup();

    void strokesGoOutInChunks_data();
    void strokesGoOutInChunks();
    void pointerModeReportsTheCursor();
    void toolsShapeTheStrokeCommand();
    void storedTrailTypes_data();
    void storedTrailTypes();
    void pagesFromTheHandlerAreDrawn();
    void aBurstOfPagesCostsOneReplay();
    void backgroundsComeOnlyFromTheWeb_data();
    void backgroundsComeOnlyFromTheWeb();
    void longImageMapsToTheContentSystem();
    void panelShapesBecomeBoardCommands();
    void roomEventPrompts_data();
    void roomEventPrompts();
    void pageRequestAndBrushPermissionPrompts();
    void lessonStartAndExitOnTheWire();
    void createdFromQml();

private:
    TrailBoard *makeBoard(QQuickItem *parent = nullptr);
    TrailBoard *boardInWindow();
    void enterAndStart(TrailBoard &board, RoomPeer &peer, bool serverStartsTheLesson = true);
    void stroke(int points, int firstIndex = 0);

    // Boards hold pointers to these two; cleanup destroys boards before the next init replaces
    // them.
    std::unique_ptr<StudentData> m_data;
    std::unique_ptr<TemporaryParameter> m_room;
    // Owns boards made by boardInWindow through its content item, so resetting it destroys them.
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<TrailBoard> m_board; // a board without a window
};

void TestTrailBoard::init()
{
    m_data = std::make_unique<StudentData>();
    m_room = std::make_unique<TemporaryParameter>();
    fillLaunchRecords(*m_data);
    m_data->m_midHeight = kHeight;
}

void TestTrailBoard::cleanup()
{
    // The board goes before the window and before the process-control instance is cleared; a
    // recorder a test installs lives on that test's stack, and clearing the instance keeps later
    // tests from reaching it.
    m_board.reset();
    m_window.reset();
    KeProcessControl::setInstance(nullptr);
}

TrailBoard *TestTrailBoard::makeBoard(QQuickItem *parent)
{
    auto *board = new TrailBoard(m_data.get(), m_room.get(), parent);
    // Fixes the pixel grid that every fraction in these tests is measured against.
    board->setSize(QSizeF(kWidth, kHeight));
    KeTCPSocket::Intervals i;
    // Reconnect and pump intervals are short so QTRY waits finish fast; heartbeat and resend are
    // long enough that neither should fall inside a test and add lines to the peer.
    i.heartbeat = 60000;
    i.reconnect = 50;
    i.connectWait = 2000;
    i.reconnectWait = 1000;
    board->handler()->socket()->setIntervals(i);
    board->handler()->setPumpInterval(10);
    board->handler()->setResendTimeout(60000);
    return board;
}

// A shown window holding one board at its top left, owned by the window.
TrailBoard *TestTrailBoard::boardInWindow()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(kWidth, kHeight);
    TrailBoard *board = makeBoard(m_window->contentItem());
    m_window->show();
    // Only a warning: the input-driven checks then fail on their own.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the test window was not exposed");
    return board;
}

// Into the room with the lesson running, so local commands reach the peer.
void TestTrailBoard::enterAndStart(TrailBoard &board, RoomPeer &peer, bool serverStartsTheLesson)
{
    SocketHandler &handler = *board.handler();
    // The socket must know the peer's port before newConnect.
    m_data->m_port = peer.port();
    // The peer acknowledges each line itself, so nothing waits on a resend.
    peer.autoAcknowledge = true;
    handler.socket()->newConnect();
    // Each wait lets the board send its next request before the peer answers it: entry, then the
    // synchronize request, then onlineState.
    QTRY_VERIFY(!peer.commands().isEmpty());
    peer.send("0", kSelf, serverBody("enterRoom", QStringLiteral("{\"userId\":\"%1\"}").arg(kSelf)));
    QTRY_VERIFY(peer.commands().last().contains("synchronize"));
    // An empty, complete sync.
    peer.send("0", "0", serverBody("synchronize", "{\"commands\":[],\"state\":\"complete\"}"));
    QTRY_VERIFY(peer.commands().last().contains("onlineState"));
    peer.send("0", "0", serverBody("onlineState", QStringLiteral("[\"%1\",\"%2\"]").arg(kSelf, kTeacher)));
    QTRY_VERIFY(handler.isInRoom());
    // Without a server startClass the lesson stays off; lessonStartAndExitOnTheWire passes false
    // so the board can start it itself.
    if (serverStartsTheLesson) {
        peer.send("0", kTeacher, serverBody("startClass", "{\"totalTime\":\"0\"}"));
        QTRY_VERIFY(handler.lessonStarted());
    }
    // Drops the entry traffic, so tests count only the lines they cause.
    peer.received.clear();
}

// A press, points − 1 moves and a release, at strokePoint(firstIndex ...).
void TestTrailBoard::stroke(int points, int firstIndex)
{
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, strokePoint(firstIndex));
    for (int i = 1; i < points; ++i)
        QTest::mouseMove(m_window.get(), strokePoint(firstIndex + i));
    // With one point this is a press and release on the same spot with no move.
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, strokePoint(firstIndex + points - 1));
}

void TestTrailBoard::strokesGoOutInChunks_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<Ranges>("chunks");
    // Each pair is the first and last point index a sent trail must hold; with 100 points points
    // 35 to 37 appear in both the first and the second chunk, and a click sends no trail.
    QTest::newRow("100 points") << 100 << Ranges { { 0, 37 }, { 35, 72 }, { 70, 99 } };
    QTest::newRow("36 points") << 36 << Ranges { { 0, 35 }, { 35, 35 } };
    QTest::newRow("35 points") << 35 << Ranges { { 0, 34 } };
    QTest::newRow("a click") << 1 << Ranges {};
}

void TestTrailBoard::strokesGoOutInChunks()
{
    QFETCH(int, points);
    QFETCH(Ranges, chunks);
    TrailBoard *board = boardInWindow();
    RoomPeer peer;
    enterAndStart(*board, peer);
    // Press and release are each signalled once however many chunks go out.
    QSignalSpy presses(board, &TrailBoard::sigMousePress);
    QSignalSpy releases(board, &TrailBoard::sigMouseRelease);

    stroke(points);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(releases.size(), 1);
    // The page copy keeps what was sent, as the local user's.
    const QList<Msg> kept = board->pageCopy().messages;
    // One kept message for every sent trail.
    QCOMPARE(kept.size(), chunks.size());
    QTRY_COMPARE(linesWith(peer, "trail").size(), chunks.size());
    // qWaitFor returns false when the condition stays false for 100 ms, showing no further trail
    // arrives late.
    QVERIFY(!QTest::qWaitFor([&] { return linesWith(peer, "trail").size() > chunks.size(); }, 100));

    const QStringList sent = linesWith(peer, "trail");
    for (int k = 0; k < chunks.size(); ++k) {
        QCOMPARE(kept.at(k).userId, QStringLiteral("temp"));
        QVERIFY2(
            !kept.at(k).command.contains(' ') && !kept.at(k).command.contains('\n'), qPrintable(kept.at(k).command));
        // Dropping the kept command's last character lets it match inside a sent line whose object
        // goes on after it.
        QVERIFY2(sent.at(k).contains(kept.at(k).command.chopped(1)), qPrintable(sent.at(k)));
        const QJsonArray trail = trailOf(sent.at(k));
        // E.g. the pair {0, 37} needs 38 points.
        QCOMPARE(trail.size(), chunks.at(k).second - chunks.at(k).first + 1);
        QCOMPARE(trail.first().toObject().value("x").toString(), xOf(chunks.at(k).first));
        QCOMPARE(trail.last().toObject().value("x").toString(), xOf(chunks.at(k).second));
        const QJsonObject content = bodyOf(sent.at(k)).value("content").toObject();
        QCOMPARE(content.value("type").toString(), QStringLiteral("pencil"));
        QCOMPARE(content.value("color").toString(), QStringLiteral("000000"));
        // The board's first width is none of the tool bar's: no widthType.
        QCOMPARE(content.value("width").toString(), QStringLiteral("0.000997"));
        QVERIFY(!content.contains("widthType"));
    }
    // The live pieces were drawn as the pointer went.
    const QImage picture = board->picture();
    bool painted = false;
    // Stops at the first painted pixel; a click leaves the picture empty.
    for (int y = 0; y < picture.height() && !painted; ++y) {
        for (int x = 0; x < picture.width() && !painted; ++x)
            painted = qAlpha(picture.pixel(x, y)) > 0;
    }
    QCOMPARE(painted, points > 1);
}

void TestTrailBoard::pointerModeReportsTheCursor()
{
    TrailBoard *board = boardInWindow();
    RoomPeer peer;
    enterAndStart(*board, peer);
    // Status 0 turns presses and moves into cursor reports: no trail is sent or kept, as the last
    // checks show.
    board->changeOperateStatus(0);
    QSignalSpy pointer(board, &TrailBoard::sigCursorPointer);
    QSignalSpy focus(board, &TrailBoard::sigFocusTrailboard);

    // Window point (105, 135) is reported as X 0.25 = 100 / 400, Y 100 / 300 and signal values
    // (true, 100, 100), i.e. offset by (−5, −35).
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(105, 135));
    QTRY_COMPARE(linesWith(peer, "cursor").size(), 1);
    const QString first = linesWith(peer, "cursor").first();
    QVERIFY2(first.startsWith("0#{\"command\":\"cursor\""), qPrintable(first));
    const QJsonObject content = bodyOf(first).value("content").toObject();
    QCOMPARE(content.value("X").toString(), QStringLiteral("0.25"));
    QCOMPARE(content.value("Y").toString().toDouble(), 100.0 / kHeight);
    QCOMPARE(pointer.size(), 1);
    QCOMPARE(pointer.at(0), (QVariantList { true, 100, 100 }));
    QCOMPARE(focus.size(), 1);

    // Ten moves 4 px apart; the pointer signal fires for the press and each move, 1 + 10 = 11, and
    // the release adds none.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(m_window.get(), QPoint(105 + 4 * i, 135));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(145, 135));
    QTRY_COMPARE(linesWith(peer, "cursor").size(), 3);
    QVERIFY(!QTest::qWaitFor([&] { return linesWith(peer, "cursor").size() > 3; }, 100));
    QCOMPARE(pointer.size(), 11);
    // The fifth move's position: 105 + 20 − 5 of 400.
    QCOMPARE(bodyOf(linesWith(peer, "cursor").at(1)).value("content").toObject().value("X").toString(),
        QStringLiteral("0.3"));
    // Nothing from pointer mode is drawn as a stroke, sent or kept.
    QVERIFY(linesWith(peer, "trail").isEmpty());
    QVERIFY(board->pageCopy().messages.isEmpty());
}

void TestTrailBoard::toolsShapeTheStrokeCommand()
{
    TrailBoard *board = boardInWindow();
    // A new board starts with status 1 and a black pen.
    QCOMPARE(board->operateStatus(), 1);
    QCOMPARE(board->penColor(), QColor(0, 0, 0, 255));

    // As traced here, setCursorShapeTypes(2) gives eraser width 0.03 and cursor 2,
    // setCursorShapeTypes(1) width 0.02 and cursor 3, both with status 2.
    board->setCursorShapeTypes(2);
    QCOMPARE(board->operateStatus(), 2);
    QCOMPARE(board->eraserWidth(), 0.03);
    QCOMPARE(board->cursorShape(), 2);
    // Outside the colour table nothing changes, not even the tool.
    board->setPenColor(8);
    QCOMPARE(board->operateStatus(), 2);
    QCOMPARE(board->cursorShape(), 2);
    QCOMPARE(board->penColor(), QColor(0, 0, 0, 255));

    // Choosing a colour in the table switches back to the pen; 0.003906 is a tool-bar width, so
    // the pen command carries widthType, unlike the default width.
    board->setPenColor(1);
    board->changeBrushSize(0.003906);
    QCOMPARE(board->operateStatus(), 1);
    QCOMPARE(board->cursorShape(), 1);
    stroke(3);
    // The pen stroke covers points 0 to 2, so point 1 is painted.
    QVERIFY(qAlpha(board->picture().pixel(strokePoint(1))) > 0);
    board->setCursorShapeTypes(1);
    QCOMPARE(board->eraserWidth(), 0.02);
    QCOMPARE(board->cursorShape(), 3);
    QCOMPARE(board->operateStatus(), 2);
    // The eraser runs over points 1 to 3 and so crosses point 1.
    stroke(3, 1);

    const QList<Msg> kept = board->pageCopy().messages;
    QCOMPARE(kept.size(), 2);
    const QJsonObject pen = bodyOf(kept.at(0).command).value("content").toObject();
    QCOMPARE(pen.value("color").toString(), QStringLiteral("ff0000"));
    QCOMPARE(pen.value("width").toString(), QStringLiteral("0.003906"));
    QCOMPARE(pen.value("widthType").toString(), QStringLiteral("1"));
    const QJsonObject eraser = bodyOf(kept.at(1).command).value("content").toObject();
    QCOMPARE(eraser.value("type").toString(), QStringLiteral("eraser"));
    // The eraser sends white and no widthType.
    QCOMPARE(eraser.value("color").toString(), QStringLiteral("ffffff"));
    QCOMPARE(eraser.value("width").toString(), QStringLiteral("0.02"));
    QVERIFY(!eraser.contains("widthType"));
    // The eraser wiped the pen's line where both went.
    QCOMPARE(qAlpha(board->picture().pixel(strokePoint(1))), 0);
    // Before the lesson starts nothing leaves, but the handler's page has both.
    QCOMPARE(board->handler()->queueSize(), 0);
    // The handler's own page still keeps both strokes.
    QCOMPARE(board->handler()->board()->currentPage().messages.size(), 2);
}

void TestTrailBoard::storedTrailTypes_data()
{
    QTest::addColumn<QString>("type");
    // Alpha where the second line crosses the first, at the centre of the board.
    QTest::addColumn<int>("alphaInTheMiddle");
    QTest::newRow("pencil draws") << "pencil" << 255;
    QTest::newRow("eraser erases") << "eraser" << 0;
    QTest::newRow("no type erases") << "" << 0;
}

void TestTrailBoard::storedTrailTypes()
{
    QFETCH(QString, type);
    QFETCH(int, alphaInTheMiddle);
    m_board.reset(makeBoard());
    MessageModel page;
    // A quadratic B-spline runs from the middle of the first segment to the
    // middle of the last: this line covers 0.2 to 0.8 of the width.
    page.messages << Msg { trailBody({ { 0.1, 0.5 }, { 0.3, 0.5 }, { 0.5, 0.5 }, { 0.7, 0.5 }, { 0.9, 0.5 } }, 0.05,
                               "ff0000", "pencil"),
        "a" };
    // The second line is centred on 0.5 and drawn over the red one, so its type decides the alpha
    // there.
    page.messages << Msg { trailBody({ { 0.4, 0.5 }, { 0.5, 0.5 }, { 0.6, 0.5 } }, 0.1, "00ff00", type), "b" };
    m_board->drawPage(page);
    const QImage picture = m_board->picture();
    QCOMPARE(picture.size(), QSize(kWidth, kHeight));
    // At 0.3 only the red line lies: pixel (120, 150) is opaque and red.
    QCOMPARE(alphaAt(picture, 0.3, 0.5), 255);
    QCOMPARE(QColor(picture.pixel(int(0.3 * kWidth), kHeight / 2)).red(), 255);
    QCOMPARE(alphaAt(picture, 0.5, 0.5), alphaInTheMiddle);
    // Far above both lines nothing is painted.
    QCOMPARE(alphaAt(picture, 0.5, 0.1), 0);
}

void TestTrailBoard::pagesFromTheHandlerAreDrawn()
{
    m_board.reset(makeBoard());
    TrailBoard *board = m_board.get();
    QSignalSpy urls(board, &TrailBoard::sigSendUrl);
    QSignalSpy current(board, &TrailBoard::sigChangeCurrentPage);
    QSignalSpy total(board, &TrailBoard::sigChangeTotalPage);
    QSignalSpy prompts(board, &TrailBoard::sigPromptInterface);

    // A recorded board: a courseware of three pictures, page 2, one stroke on it.
    const QJsonArray commands {
        QStringLiteral("1#{%1:1}#%2")
            .arg(kTeacher,
                KeRoomCommands::courware(
                    "D1", { "http://127.0.0.1/c1.png", "http://127.0.0.1/c2.png", "http://127.0.0.1/c3.png" })),
        QStringLiteral("2#{%1:2}#%2").arg(kTeacher, KeRoomCommands::pageGoto(2)),
        QStringLiteral("3#{%1:3}#%2")
            .arg(kTeacher, trailBody({ { 0.2, 0.3 }, { 0.5, 0.3 }, { 0.8, 0.3 } }, 0.02, "0000ff", "pencil"))
    };
    // The whole frame, header included, is given to setAllTrails, which must find the synchronize
    // body itself.
    const QString frame = QStringLiteral("16#{10002487:1522720677947}#")
        + serverBody("synchronize",
            QStringLiteral("{\"state\":\"complete\",\"commands\":%1}")
                .arg(QString::fromUtf8(QJsonDocument(commands).toJson(QJsonDocument::Compact))));
    board->setAllTrails(frame.toUtf8());

    QVERIFY(!urls.isEmpty());
    // After replay the board is on the page showing c2.png: current page 2 of 4, not a long image,
    // no question id.
    QCOMPARE(urls.last(), (QVariantList { "http://127.0.0.1/c2.png", 1.0, 1.0, false, "" }));
    QCOMPARE(current.last().at(0).toInt(), 2);
    QCOMPARE(total.last().at(0).toInt(), 4);
    // The same pair roomEventPrompts expects for code 2 when the lesson has not started.
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts.at(0).at(0).toString(), QStringLiteral("2"));
    QCOMPARE(prompts.at(1).at(0).toString(), QStringLiteral("23"));
    // Only the stroke on the current page is in the copy.
    QCOMPARE(board->pageCopy().messages.size(), 1);
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.3), 255);

    // A stroke from the room is drawn and survives a resize of the board.
    board->drawRemoteLine(trailBody({ { 0.2, 0.7 }, { 0.5, 0.7 }, { 0.8, 0.7 } }, 0.02, "0000ff", "pencil"));
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.7), 255);
    // Lines are stored as fractions, so after a resize they are drawn again at the same relative
    // place.
    board->setSize(QSizeF(kWidth * 2, kHeight * 2));
    QCOMPARE(board->picture().size(), QSize(kWidth * 2, kHeight * 2));
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.3), 255);
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.7), 255);

    // A question picture is a long image; an empty recording still ends the sync.
    MessageModel question;
    // A page with bgimg and questionId but no messages: the earlier strokes are gone and the URL
    // is reported as a long image with the id.
    question.bgimg = "http://127.0.0.1/q.png";
    question.questionId = "42";
    question.currentPage = 3;
    question.totalPage = 5;
    board->drawPage(question);
    QCOMPARE(urls.last(), (QVariantList { "http://127.0.0.1/q.png", 1.0, 1.0, true, "42" }));
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.3), 0);
    prompts.clear();
    // Empty input still sends the two prompts that end a sync.
    board->setAllTrails(QByteArray());
    QCOMPARE(prompts.size(), 2);
}

void TestTrailBoard::aBurstOfPagesCostsOneReplay()
{
    TrailBoard *board = boardInWindow();
    RoomPeer peer;
    enterAndStart(*board, peer);
    QSignalSpy current(board, &TrailBoard::sigChangeCurrentPage);
    peer.send("1", kTeacher,
        KeRoomCommands::courware(
            "D1", { "http://127.0.0.1/c1.png", "http://127.0.0.1/c2.png", "http://127.0.0.1/c3.png" }));
    peer.send("2", kTeacher, trailBody({ { 0.2, 0.3 }, { 0.5, 0.3 }, { 0.8, 0.3 } }, 0.02, "0000ff", "pencil"));
    QTRY_COMPARE(board->pageCopy().messages.size(), 1);
    QTRY_COMPARE(alphaAt(board->picture(), 0.5, 0.3), 255);

    // A peer flipping pages and undoing as fast as the link carries them:
    // the board is drawn again per frame, not per command.
    const int before = board->replays();
    constexpr int kBurst = 120;
    for (int i = 0; i < kBurst; ++i) {
        // i % 3 == 2 gives an undo, otherwise a goto alternating page 1 and 2: 40 undos and 80
        // gotos, numbered from 3.
        const QString body = i % 3 == 2 ? KeRoomCommands::undo(2) : KeRoomCommands::pageGoto(1 + i % 2);
        peer.send(QString::number(3 + i), kTeacher, body);
    }
    peer.send(QString::number(3 + kBurst), kTeacher, KeRoomCommands::pageGoto(3));
    // Waits until the final goto to page 3 has been applied.
    QTRY_VERIFY(current.size() > kBurst && current.last().at(0).toInt() == 3);
    // Page 3 has no stroke.
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.3), 0);
    const int replays = board->replays() - before;
    // For 120 commands at most 12 replays are allowed.
    QVERIFY2(replays >= 1 && replays <= kBurst / 10, qPrintable(QString::number(replays)));

    // Without a window the owed redraw is done when the picture is looked at.
    m_board.reset(makeBoard());
    MessageModel page;
    page.messages.append(
        Msg { trailBody({ { 0.2, 0.7 }, { 0.5, 0.7 }, { 0.8, 0.7 } }, 0.02, "0000ff", "pencil"), kTeacher });
    // Neither the 120 page draws nor the resize redraws; the first look at the picture costs
    // exactly one replay, the second none.
    for (int i = 0; i < kBurst; ++i)
        m_board->drawPage(page);
    m_board->setSize(QSizeF(kWidth * 2, kHeight * 2));
    const int windowless = m_board->replays();
    QCOMPARE(alphaAt(m_board->picture(), 0.5, 0.7), 255);
    QCOMPARE(m_board->replays(), windowless + 1);
    QCOMPARE(m_board->picture().size(), QSize(kWidth * 2, kHeight * 2));
    QCOMPARE(m_board->replays(), windowless + 1);
}

void TestTrailBoard::backgroundsComeOnlyFromTheWeb_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    // Only http and https URLs with a host, scheme in any case, are shown; every other form leaves
    // the background empty.
    QTest::newRow("http") << "http://127.0.0.1/c1.png"
                          << "http://127.0.0.1/c1.png";
    QTest::newRow("https") << "https://127.0.0.1/c1.png?x=1"
                           << "https://127.0.0.1/c1.png?x=1";
    QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1/c1.png"
                                       << "HTTP://127.0.0.1/c1.png";
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "";
    QTest::newRow("resource") << "qrc:/images/stu64.ico"
                              << "";
    QTest::newRow("image provider") << "image://offsetImage/1"
                                    << "";
    QTest::newRow("bare path") << "/home/student/.ssh/id_rsa"
                               << "";
    QTest::newRow("relative") << "c1.png"
                              << "";
    QTest::newRow("no host") << "http:///etc/passwd"
                             << "";
    QTest::newRow("other scheme") << "ftp://127.0.0.1/c1.png"
                                  << "";
}

void TestTrailBoard::backgroundsComeOnlyFromTheWeb()
{
    QFETCH(QString, named);
    QFETCH(QString, shown);
    m_board.reset(makeBoard());
    QList<QString> longImages;
    TrailBoardServices services;
    // Captures every URL the board hands on for long-image display.
    services.showLongImage = [&](const QString &url, double) {
        longImages << url;
    };
    m_board->setServices(services);
    QSignalSpy urls(m_board.get(), &TrailBoard::sigSendUrl);

    MessageModel page;
    page.bgimg = named;
    m_board->drawPage(page);
    QCOMPARE(urls.last().at(0).toString(), shown);
    // With a question id the page is a long image; that flag is true only when the URL was kept.
    page.questionId = "42";
    m_board->drawPage(page);
    QCOMPARE(urls.last().at(0).toString(), shown);
    QCOMPARE(urls.last().at(3).toBool(), !shown.isEmpty());

    // The viewport is not asked for anything else either.
    m_board->getOffsetImage(named, 0);
    QCOMPARE(longImages, shown.isEmpty() ? QList<QString>() : QList<QString> { shown });
}

void TestTrailBoard::longImageMapsToTheContentSystem()
{
    TrailBoard *board = boardInWindow();
    QList<double> scrolls;
    TrailBoardServices services;
    services.scrollLongImage = [&](double offsetY) {
        scrolls << offsetY;
    };
    board->setServices(services);
    board->changeBrushSize(0.05);

    MessageModel longPage;
    longPage.bgimg = "http://127.0.0.1/long.png";
    // A page three board heights tall.
    longPage.height = 3.0;
    board->drawPage(longPage);
    // The viewport measured the picture three board heights tall.
    board->setContentImageHeight(3 * kHeight);
    // As checked, an argument of −0.5 leaves a vertical offset of 0.5 and passes 0.5 once to
    // scrollLongImage.
    board->getOffSetImage(0, -0.5, 1);
    QCOMPARE(board->verticalOffset(), 0.5);
    QCOMPARE(scrolls, QList<double> { 0.5 });

    // Half-way down the visible board, half a board scrolled: a third of the content.
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, kHeight / 2));
    QTest::mouseMove(m_window.get(), QPoint(200, kHeight / 2));
    QTest::mouseMove(m_window.get(), QPoint(300, kHeight / 2));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, kHeight / 2));
    QCOMPARE(board->pageCopy().messages.size(), 1);
    const QJsonArray trail = trailOf(board->pageCopy().messages.first().command);
    QCOMPARE(trail.size(), 3);
    // All three points share one height.
    for (const QJsonValue &p : trail)
        QCOMPARE(p.toObject().value("y").toString(), QStringLiteral("0.333333"));

    // Replayed at the same scroll it stays; at the top of the picture it is a board further down.
    board->getOffSetImage(0, 0.5, 1);
    QCOMPARE(qAlpha(board->picture().pixel(200, kHeight / 2)), 255);
    board->getOffSetImage(0, 0, 1);
    // At offset 0 the line at content y 1/3 would sit one board height down, outside the visible
    // board.
    QCOMPARE(qAlpha(board->picture().pixel(200, kHeight / 2)), 0);

    // An ordinary page brings the board back to the top.
    board->drawPage(MessageModel());
    QCOMPARE(board->verticalOffset(), 0.0);
    QCOMPARE(board->contentImageHeight(), double(kHeight));
}

void TestTrailBoard::panelShapesBecomeBoardCommands()
{
    m_board.reset(makeBoard());
    TrailBoard *board = m_board.get();
    MessageModel longPage;
    // A page two boards tall, scrolled by one board.
    longPage.height = 2.0;
    board->drawPage(longPage);
    board->setContentImageHeight(2 * kHeight);
    board->getOffSetImage(0, 1.0, 1);
    // Colour 3 comes out as 00aeef in the kept commands.
    board->setPenColor(3);

    // Text that is not JSON and a command that is not a panel shape keep nothing.
    board->drawLocalGraphic("not a panel", kHeight, 0);
    board->drawLocalGraphic(R"({"command":"trail","domain":"draw"})", kHeight, 0);
    QVERIFY(board->pageCopy().messages.isEmpty());

    board->drawLocalGraphic(R"({"command":"polygon","domain":"draw","trail":[{"x":"0.500000","y":"0.200000"},)"
                            R"({"x":"0.400000","y":"0.400000"},{"x":"0.600000","y":"0.400000"},)"
                            R"({"x":"0.500000","y":"0.200000"}]})",
        kHeight, 0);
    board->drawLocalGraphic(R"({"angle":"30.000000","command":"ellipse","domain":"draw","height":"0.100000",)"
                            R"("width":"0.200000","x":"0.300000","y":"0.500000"})",
        kHeight * 1.5, 0);
    const QList<Msg> kept = board->pageCopy().messages;
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).userId, QStringLiteral("temp"));
    // y′ = Hb × (offset + v) ÷ content height, with one board scrolled of two.
    QCOMPARE(kept.at(0).command,
        QStringLiteral("{\"command\":\"polygon\",\"content\":{\"color\":\"00aeef\",\"trail\":["
                       "{\"x\":\"0.500000\",\"y\":\"0.600000\"},{\"x\":\"0.400000\",\"y\":\"0.700000\"},"
                       "{\"x\":\"0.600000\",\"y\":\"0.700000\"},{\"x\":\"0.500000\",\"y\":\"0.600000\"}],"
                       "\"width\":\"0.000977\"},\"domain\":\"draw\"}"));
    QCOMPARE(kept.at(1).command,
        QStringLiteral("{\"command\":\"ellipse\",\"content\":{\"angle\":\"30.000000\",\"color\":\"00aeef\","
                       "\"rectHeight\":\"0.150000\",\"rectWidth\":\"0.200000\",\"rectX\":\"0.300000\","
                       "\"rectY\":\"0.750000\",\"width\":\"0.000977\"},\"domain\":\"draw\"}"));
    // Drawn where the panel showed them: the triangle's base at 0.4 of the board.
    QVERIFY(alphaAt(board->picture(), 0.5, 0.4) > 0);
    QCOMPARE(alphaAt(board->picture(), 0.5, 0.3), 0);
    // And the replay puts them back in the same place.
    board->getOffSetImage(0, 1.0, 1);
    QVERIFY(alphaAt(board->picture(), 0.5, 0.4) > 0);
}

void TestTrailBoard::roomEventPrompts_data()
{
    // code is emitted as sigEnterOrSync; started and admitted are set on the room after entry;
    // prompts are the texts expected, in order.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QStringList>("prompts");
    QTest::newRow("entry refused") << 0 << false << false << QStringList { "0" };
    QTest::newRow("entered") << 1 << false << false << QStringList { "1" };
    QTest::newRow("synced, running") << 2 << true << true << QStringList { "2", "22" };
    QTest::newRow("synced, not started") << 2 << false << false << QStringList { "2", "23" };
    QTest::newRow("student in, running") << 3 << true << true << QStringList { "4" };
    QTest::newRow("student in, admitted") << 3 << false << true << QStringList { "3" };
    QTest::newRow("student in, waiting") << 3 << false << false << QStringList { "5" };
    QTest::newRow("4") << 4 << false << false << QStringList { "51" };
    QTest::newRow("listener") << 6 << true << true << QStringList { "6" };
    QTest::newRow("page request, running") << 8 << true << true << QStringList { "8" };
    QTest::newRow("page request, waiting") << 8 << false << true << QStringList {};
    QTest::newRow("entry request, running") << 11 << true << true << QStringList { "11" };
    QTest::newRow("entry request, waiting") << 11 << false << false << QStringList { "b_Online" };
    QTest::newRow("courseware page") << 12 << false << false << QStringList { "12" };
    QTest::newRow("no pages") << 18 << false << false << QStringList { "lodingCourseFail" };
    QTest::newRow("kicked") << 88 << true << true << QStringList { "88" };
    QTest::newRow("leave granted") << 63 << true << true << QStringList {};
    QTest::newRow("unknown") << 5 << true << true << QStringList {};
}

void TestTrailBoard::roomEventPrompts()
{
    QFETCH(int, code);
    QFETCH(bool, started);
    QFETCH(bool, admitted);
    QFETCH(QStringList, prompts);
    m_board.reset(makeBoard());
    RoomPeer peer;
    enterAndStart(*m_board, peer);
    // Set after entry, which itself changes these fields.
    m_room->m_lessonStarted = started;
    m_room->m_enterRoomStatus = admitted;

    QStringList seen;
    QList<int> queuedBefore;
    // Logs every prompt and the handler's queue size when it appears; the emit is synchronous, so
    // the log is complete right after, and the connection is removed so later prompts are not
    // logged.
    const auto watch = connect(m_board.get(), &TrailBoard::sigPromptInterface, this, [&](const QString &text) {
        seen << text;
        queuedBefore << m_board->handler()->queueSize();
    });
    emit m_board->handler()->sigEnterOrSync(code);
    disconnect(watch);
    QCOMPARE(seen, prompts);
    // Only the listener code queues an outgoing command; one queued before its prompt means the
    // entry is granted first.
    if (code == 6) {
        // The listener's own entry is granted first.
        QCOMPARE(queuedBefore, QList<int> { 1 });
        QTRY_COMPARE(linesWith(peer, "enterRoom").size(), 1);
        // The socket adds the entry fields to every "enterRoom" it sends.
        const QJsonObject body = bodyOf(linesWith(peer, "enterRoom").first());
        // The body received carries domain auth with the user id and the auth field.
        QCOMPARE(body.value("domain").toString(), QStringLiteral("auth"));
        QCOMPARE(body.value("content").toObject().value("userId").toString(), kSelf);
        QCOMPARE(body.value("content").toObject().value("auth").toString(), QStringLiteral("1"));
    } else {
        // No other code queues anything.
        QCOMPARE(m_board->handler()->queueSize(), 0);
    }
}

void TestTrailBoard::pageRequestAndBrushPermissionPrompts()
{
    m_board.reset(makeBoard());
    TrailBoard *board = m_board.get();
    SocketHandler *handler = board->handler();
    QSignalSpy prompts(board, &TrailBoard::sigPromptInterface);
    QSignalSpy times(board, &TrailBoard::sigStartClassTimeData);

    // Asked before the lesson runs: the prompt waits for the start.
    handler->readMessage("3#{8001:1}#{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{"
                         "\"userId\":\"8001\"}}");
    // A gotoPageRequest before the lesson runs raises no prompt until startClass arrives; then it
    // is raised once, and a later start does not repeat it.
    QVERIFY(prompts.isEmpty());
    handler->readMessage("0#{7001:1}#" + serverBody("startClass", "{\"totalTime\":\"95\"}"));
    QCOMPARE(times.size(), 1);
    QCOMPARE(times.at(0).at(0).toString(), QStringLiteral("95"));
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.at(0).at(0).toString(), QStringLiteral("8"));
    QVERIFY(!handler->pageRequest());
    board->slotsStartClass("96");
    QCOMPARE(prompts.size(), 1);

    // Brush permissions: another user's entry leaves this side without one.
    m_room->m_userBrushPermissions = "1";
    // authControl naming another user sets this side's permission to "0" with prompt "62"; naming
    // kSelf sets it back to "1".
    handler->readMessage("4#{7001:2}#" + KeRoomCommands::authControl("8001", "1"));
    QCOMPARE(m_room->m_userBrushPermissions, QStringLiteral("0"));
    QCOMPARE(prompts.last().at(0).toString(), QStringLiteral("62"));
    handler->readMessage("5#{7001:3}#" + KeRoomCommands::authControl(kSelf, "1"));
    QCOMPARE(m_room->m_userBrushPermissions, QStringLiteral("1"));

    // A camera switched off is reported once; switched on again, not at all.
    QSignalSpy media(board, &TrailBoard::sigUserIdCameraMicrophone);
    // mid(2) drops the first two characters of the built command so the header passed to
    // readMessage goes in front instead.
    const QString off = KeRoomCommands::settinginfo("0", "1", "8001").mid(2);
    handler->readMessage("0#{8001:4}#" + off);
    handler->readMessage("0#{8001:5}#" + off);
    handler->readMessage("0#{8001:6}#" + KeRoomCommands::settinginfo("1", "1", "8001").mid(2));
    // Two "off" reports and one "on" give a single signal for user 8001.
    QCOMPARE(media.size(), 1);
    QCOMPARE(media.at(0), (QVariantList { "8001", 16 }));
}

void TestTrailBoard::lessonStartAndExitOnTheWire()
{
    ProcessRecorder processes;
    // Installed before the board is built.
    KeProcessControl::setInstance(&processes);
    m_board.reset(makeBoard());
    TrailBoard *board = m_board.get();
    RoomPeer peer;
    // The server does not start the lesson here, so the board must.
    enterAndStart(*board, peer, false);
    // A second page, so the reset to one page on start is visible.
    board->addPage();
    QCOMPARE(board->handler()->board()->pageCount(), 2);

    // The teacher's side starts the lesson: a blank board, and from now on commands go out.
    board->startClassBegin();
    QVERIFY(board->handler()->lessonStarted());
    QVERIFY(m_room->m_lessonStarted);
    QCOMPARE(board->handler()->board()->pageCount(), 1);
    // Exactly two lines go out: a SYSTEM startClass, then a goto to page 0.
    QTRY_COMPARE(peer.commands().size(), 2);
    QVERIFY2(peer.commands().at(0).contains(
                 "SYSTEM{\"command\":\"startClass\",\"content\":{\"videoType\":\"1\",\"supplier\":\"1\","
                 "\"audioName\":\"shengwang\"}"),
        qPrintable(peer.commands().at(0)));
    QVERIFY(peer.commands().at(1).contains("{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"0\"}"));

    // Exiting sends a SYSTEM exitRoom and asks process control to end roomview.exe.
    board->temporaryExitWidget();
    QTRY_VERIFY(!linesWith(peer, "exitRoom").isEmpty());
    QVERIFY(linesWith(peer, "exitRoom").first().startsWith("0#SYSTEM{\"command\":\"exitRoom\",\"domain\":\"control\""));
    QCOMPARE(processes.images, QStringList { "roomview.exe" });
}

void TestTrailBoard::createdFromQml()
{
    // Registered so QML can build the board and call its invokable methods.
    qmlRegisterType<TrailBoard>("TrailBoard", 1, 0, "TrailBoard");
    QQmlEngine engine;
    QList<QQmlError> warnings;
    // Any QML warning fails the test.
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &w) { warnings << w; });
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport TrailBoard 1.0\n"
                      "TrailBoard {\n"
                      "    width: 200; height: 100\n"
                      "    property int page: getCursorPage(\"DEFAULT\")\n"
                      "    property string face: justImageIsExisting(\"http://127.0.0.1/f.gif\")\n"
                      "    Component.onCompleted: { setPenColor(2); disconnectSocket(false); goPage(0) }\n"
                      "}\n",
        QUrl());
    // The object is owned here; create() gives null on error, and errorString then explains it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QStringList texts;
    for (const QQmlError &w : qAsConst(warnings))
        texts << w.toString();
    QVERIFY2(warnings.isEmpty(), qPrintable(texts.join('\n')));
    auto *board = qobject_cast<TrailBoard *>(object.get());
    QVERIFY(board);
    // setPenColor(2) gives #ffd800, getCursorPage("DEFAULT") returns 1, and justImageIsExisting
    // returns the URL unchanged.
    QCOMPARE(board->penColor(), QColor("#ffd800"));
    QCOMPARE(object->property("page").toInt(), 1);
    QCOMPARE(object->property("face").toString(), QStringLiteral("http://127.0.0.1/f.gif"));
    // The picture follows the size set in QML.
    QCOMPARE(board->picture().size(), QSize(200, 100));
}

QTEST_MAIN(TestTrailBoard)
#include "tst_trailboard.moc"
