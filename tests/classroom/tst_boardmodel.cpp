/*
 * Tests the room's board model and the texts it reads and writes: command bodies from
 * KeRoomCommands or written by hand are applied with a sender id, and the pages, current index,
 * remembered positions and signals are checked afterwards. Each slot builds its own KeBoardModel,
 * so no state carries between tests except the old-layout flag, which is set through static calls
 * and so is reset first. apply returns whether the body was read as a JSON object, not whether it
 * changed anything. KeBoardFormat is checked for exact fixed-decimal strings, since other boards
 * compare these texts literally.
 */
#include <keboardformat.h>
#include <keboardmodel.h>
#include <keoldlayout.h>
#include <keroomcommands.h>

#include <QtTest>

namespace {

// A two-point red pencil stroke from (x, 0.5) to (x + 0.1, 0.6); a different x per call gives
// distinct texts, so undo tests can tell whose stroke was removed.
QString trailBody(double x)
{
    return KeBoardFormat::trail({ QPointF(x, 0.5), QPointF(x + 0.1, 0.6) }, 0.003906, 0xff0000, false);
}

// Numbers the urls from 1, so urls(3) gives p1.png, p2.png and p3.png, and courseware page k
// carries p(k).png.
QStringList urls(int n, const QString &prefix = QStringLiteral("http://127.0.0.1/p"))
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << prefix + QString::number(i + 1) + QStringLiteral(".png");
    return list;
}

// A model whose current courseware "D1" has blank + n courseware pages.
void withCourseware(KeBoardModel &m, int n)
{
    // QVERIFY inside this helper returns only from the helper, so a failed apply shows up later as
    // the caller's wrong page counts.
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("D1"), urls(n)), QStringLiteral("t")));
}

} // namespace

// Each slot starts from a fresh model; signal spies are attached after setup so they count only
// the commands under test.
class TestBoardModel : public QObject
{
    Q_OBJECT
private slots:
    void startsWithOneBlankDefaultPage();
    void courwareSwitchAndBack();
    void courwareWithoutUrlsStaysOnAPage();
    void gotoIsClamped_data();
    void gotoIsClamped();
    void insertGoesAfterTheCurrentPage();
    void deleteOnlyAndLastPage();
    void undoRemovesTheSendersLatest();
    void clearAndPicture();
    void lessonPlanTakesDefault();
    void lessonPlanWithoutDefault();
    void columnSwitchesAndRemembers();
    void questionFlags();
    void badBodiesChangeNothing_data();
    void badBodiesChangeNothing();
    void resetAfterFirstStart();
    void numberFormats();
    void drawingCommandTexts();
    void oldLayoutFromVersionLines();
};

// A new model holds one key, DEFAULT, with one blank page in column "0", numbered 0 of 1.
void TestBoardModel::startsWithOneBlankDefaultPage()
{
    KeBoardModel m;
    QCOMPARE(m.pages().keys(), QStringList { QStringLiteral("DEFAULT") });
    QCOMPARE(m.currentIndex(), 0);
    const MessageModel p = m.currentPage();
    QVERIFY(p.sameContent(MessageModel::blank()));
    QCOMPARE(p.columnId, QStringLiteral("0"));
    QCOMPARE(p.totalPage, 1);
    QCOMPARE(p.currentPage, 0);
}

// With three urls the courseware has blank + 3 = 4 pages and opens on index 1, the first url page,
// not on the blank one.
void TestBoardModel::courwareSwitchAndBack()
{
    KeBoardModel m;
    // A stroke on the blank page moves with it into the courseware.
    QVERIFY(m.apply(trailBody(0.1), QStringLiteral("A")));
    withCourseware(m, 3);
    QCOMPARE(m.pages().keys(), QStringList { QStringLiteral("D1") });
    QCOMPARE(m.pageCount(), 4);
    QCOMPARE(m.currentIndex(), 1);
    // DEFAULT is gone from the keys; its page, with the stroke, became page 0 of D1.
    QCOMPARE(m.pages().value("D1").at(0).messages.size(), 1);
    QCOMPARE(m.currentPage().bgimg, QStringLiteral("http://127.0.0.1/p1.png"));
    QVERIFY(m.currentPage().isCourseware);

    // Leaving D1 remembers its index 1; D2 has blank + 2 = 3 pages.
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("D2"), urls(2)), QStringLiteral("t")));
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("D2"));
    QCOMPARE(m.currentIndex(), 1);
    QCOMPARE(m.pageCount(), 3);
    QCOMPARE(m.rememberedPages().value("D1"), 1);

    // Goto 2 on D2 is what is remembered for D2 when D1 is opened again, and D1 reopens at its
    // remembered 1.
    QVERIFY(m.apply(KeRoomCommands::pageGoto(2), QStringLiteral("t")));
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("D1"), urls(3)), QStringLiteral("t")));
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("D1"));
    QCOMPARE(m.currentIndex(), 1);
    QCOMPARE(m.pageCount(), 4); // the urls of a known courseware add nothing
    QCOMPARE(m.rememberedPages().value("D2"), 2);

    // Reopening a known courseware with no urls still restores its remembered index 2.
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("D2"), {}), QStringLiteral("t")));
    QCOMPARE(m.currentIndex(), 2);
}

// A courseware with no urls keeps a single page at index 0 even across a second switch.
void TestBoardModel::courwareWithoutUrlsStaysOnAPage()
{
    KeBoardModel m;
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("E"), {}), QStringLiteral("t")));
    QCOMPARE(m.pageCount(), 1);
    QCOMPARE(m.currentIndex(), 0);
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("F"), {}), QStringLiteral("t")));
    QCOMPARE(m.pageCount(), 1);
    QCOMPARE(m.currentIndex(), 0);
    // Drawing lands on the one page instead of nowhere.
    QVERIFY(m.apply(trailBody(0.2), QStringLiteral("A")));
    QCOMPARE(m.currentPage().messages.size(), 1);
}

// Three urls give indexes 0 to 3: 99 clamps to 3, -5 to 0, and text that is not a number reads as
// page 0.
void TestBoardModel::gotoIsClamped_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("index");
    QTest::newRow("past the end") << "99" << 3;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("inside") << "2" << 2;
    QTest::newRow("not a number") << "x" << 0;
}

void TestBoardModel::gotoIsClamped()
{
    QFETCH(QString, page);
    QFETCH(int, index);
    KeBoardModel m;
    withCourseware(m, 3);
    const QString body
        = QStringLiteral("{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"%1\"}}").arg(page);
    QVERIFY(m.apply(body, QStringLiteral("t")));
    QCOMPARE(m.currentIndex(), index);
    QCOMPARE(m.currentPage().currentPage, index);
    QCOMPARE(m.currentPage().totalPage, 4);
}

// From index 2 the insert adds a blank, non-courseware page at 3, so the count goes from 5 to 6
// and p3 moves from index 3 to 4.
void TestBoardModel::insertGoesAfterTheCurrentPage()
{
    KeBoardModel m;
    withCourseware(m, 4);
    QVERIFY(m.apply(KeRoomCommands::pageGoto(2), QStringLiteral("t")));
    // The "page" member of an insert is not read.
    QVERIFY(m.apply(KeRoomCommands::pageInsert(0), QStringLiteral("t")));
    QCOMPARE(m.pageCount(), 6);
    QCOMPARE(m.currentIndex(), 3);
    QVERIFY(!m.currentPage().isCourseware);
    QVERIFY(m.currentPage().bgimg.isEmpty());
    QCOMPARE(m.pages().value("D1").at(4).bgimg, QStringLiteral("http://127.0.0.1/p3.png"));
}

// Deleting the only page leaves one blank page, never an empty list.
void TestBoardModel::deleteOnlyAndLastPage()
{
    KeBoardModel m;
    QVERIFY(m.apply(trailBody(0.1), QStringLiteral("A")));
    QVERIFY(m.apply(KeRoomCommands::pageDelete(0), QStringLiteral("t")));
    QCOMPARE(m.pageCount(), 1);
    QVERIFY(m.currentPage().sameContent(MessageModel::blank()));

    // Blank + 2 urls is 3 pages; deleting the last one (index 2) moves current back to 1, and its
    // empty messages show the stroke left with the deleted page.
    withCourseware(m, 2);
    QVERIFY(m.apply(KeRoomCommands::pageGoto(2), QStringLiteral("t")));
    QVERIFY(m.apply(trailBody(0.3), QStringLiteral("A")));
    QVERIFY(m.apply(KeRoomCommands::pageDelete(2), QStringLiteral("t")));
    QCOMPARE(m.pageCount(), 2);
    QCOMPARE(m.currentIndex(), 1);
    QCOMPARE(m.currentPage().bgimg, QStringLiteral("http://127.0.0.1/p1.png"));
    QVERIFY(m.currentPage().messages.isEmpty());
}

// Undo removes only the latest stroke of its sender, leaving other senders' strokes in order.
void TestBoardModel::undoRemovesTheSendersLatest()
{
    KeBoardModel m;
    const QString a1 = trailBody(0.1), b1 = trailBody(0.2), a2 = trailBody(0.3), b2 = trailBody(0.4);
    for (const auto &pair : { qMakePair(a1, QStringLiteral("A")), qMakePair(b1, QStringLiteral("B")),
             qMakePair(a2, QStringLiteral("A")), qMakePair(b2, QStringLiteral("B")) })
        QVERIFY(m.apply(pair.first, pair.second));
    QVERIFY(m.apply(KeRoomCommands::undo(0), QStringLiteral("A")));
    QList<Msg> expected { { a1, "A" }, { b1, "B" }, { b2, "B" } };
    QCOMPARE(m.currentPage().messages, expected);
    QVERIFY(m.apply(KeRoomCommands::undo(0), QStringLiteral("A")));
    // An undo from a sender with no strokes left changes nothing but is still reported as read, as
    // is C's below.
    QVERIFY(m.apply(KeRoomCommands::undo(0), QStringLiteral("A"))); // nothing of A's left
    QVERIFY(m.apply(KeRoomCommands::undo(0), QStringLiteral("C")));
    expected = { { b1, "B" }, { b2, "B" } };
    QCOMPARE(m.currentPage().messages, expected);
}

// Clear from B also removes A's stroke: it is not limited to the sender.
void TestBoardModel::clearAndPicture()
{
    KeBoardModel m;
    QVERIFY(m.apply(trailBody(0.1), QStringLiteral("A")));
    QVERIFY(m.apply(KeRoomCommands::clear(0), QStringLiteral("B")));
    QVERIFY(m.currentPage().messages.isEmpty());

    // A picture adds a page after the current one, so the index goes from 0 to 1; width and height
    // are read from the fixed-decimal strings.
    QVERIFY(m.apply(KeRoomCommands::picture("9", "http://127.0.0.1/x.png", "0.500000", "2.250000"), "A"));
    QCOMPARE(m.currentIndex(), 1);
    QCOMPARE(m.currentPage().bgimg, QStringLiteral("http://127.0.0.1/x.png"));
    QCOMPARE(m.currentPage().width, 0.5);
    QCOMPARE(m.currentPage().height, 2.25);
    // Outside a lesson-plan column a picture page gets question id "-2".
    QCOMPARE(m.currentPage().questionId, QStringLiteral("-2"));
}

// DEFAULT is replaced by one key per column, written "plan|column".
void TestBoardModel::lessonPlanTakesDefault()
{
    KeBoardModel m;
    QVERIFY(m.apply(KeRoomCommands::pageInsert(0), QStringLiteral("t"))); // DEFAULT has 2 pages
    const QString plan = KeRoomCommands::lessonPlan(QStringLiteral("7"), QStringLiteral("P"),
        { { QStringLiteral("11"), { QStringLiteral("q1"), QStringLiteral("q2") } }, { QStringLiteral("12"), {} } });
    QVERIFY(m.apply(plan, QStringLiteral("t")));
    QCOMPARE(m.pages().keys(), (QStringList { QStringLiteral("7|11"), QStringLiteral("7|12") }));
    const QList<MessageModel> c11 = m.pages().value("7|11");
    // Four pages: the two DEFAULT pages come first, then one page per question, so q1 sits at
    // index 2.
    QCOMPARE(c11.size(), 4);
    QCOMPARE(c11.at(2).questionId, QStringLiteral("q1"));
    QCOMPARE(c11.at(3).columnId, QStringLiteral("11"));
    QVERIFY(c11.at(3).isCourseware);
    // The column without questions is created last and is current: one blank
    // page, so index 1 would be past its end.
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("7|12"));
    QCOMPARE(m.pageCount(), 1);
    QCOMPARE(m.currentIndex(), 0);

    // A picture inside a lesson-plan column is marked "-1".
    QVERIFY(m.apply(KeRoomCommands::picture("0", "u", "1.000000", "1.000000"), "t"));
    QCOMPARE(m.currentPage().questionId, QStringLiteral("-1"));

    // A known column is left as it is.
    QVERIFY(m.apply(plan, QStringLiteral("t")));
    QCOMPARE(m.pages().value("7|11").size(), 4);
}

// Without DEFAULT the courseware is kept as is and the column gets a blank page plus one per
// question: 1 + 2 = 3, opening on q1 at index 1.
void TestBoardModel::lessonPlanWithoutDefault()
{
    KeBoardModel m;
    withCourseware(m, 1);
    const QString plan = KeRoomCommands::lessonPlan(QStringLiteral("7"), QStringLiteral("P"),
        { { QStringLiteral("11"), { QStringLiteral("q1"), QStringLiteral("q2") } } });
    QVERIFY(m.apply(plan, QStringLiteral("t")));
    QCOMPARE(m.pages().value("D1").size(), 2);
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("7|11"));
    QCOMPARE(m.pageCount(), 3);
    QCOMPARE(m.currentIndex(), 1);
    QCOMPARE(m.currentPage().questionId, QStringLiteral("q1"));
    // The leading blank page of a column has no question id.
    QVERIFY(m.pages().value("7|11").at(0).questionId.isEmpty());
}

void TestBoardModel::columnSwitchesAndRemembers()
{
    KeBoardModel m;
    m.setSynchronised(true);
    const QString plan = KeRoomCommands::lessonPlan(QStringLiteral("7"), QStringLiteral("P"),
        { { QStringLiteral("11"), { QStringLiteral("q1"), QStringLiteral("q2") } },
            { QStringLiteral("12"), { QStringLiteral("q3") } } });
    QVERIFY(m.apply(plan, QStringLiteral("t")));
    QSignalSpy draw(&m, &KeBoardModel::sigDrawPage);
    QSignalSpy question(&m, &KeBoardModel::sigCurrentQuestionId);
    QSignalSpy column(&m, &KeBoardModel::sigCurrentColumn);

    // Opening a column with no remembered index goes to 1 and emits one redraw, one question
    // signal with q1 as its third argument, and one column signal with plan 7.
    QVERIFY(m.apply(KeRoomCommands::column("0", "7", "11"), QStringLiteral("t")));
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("7|11"));
    QCOMPARE(m.currentIndex(), 1); // nothing remembered: 1
    QCOMPARE(draw.size(), 1);
    QCOMPARE(question.size(), 1);
    QCOMPARE(question.at(0).at(2).toString(), QStringLiteral("q1"));
    QCOMPARE(column.size(), 1);
    QCOMPARE(column.at(0).at(0).value<long>(), 7L);
    QCOMPARE(m.planId(), QStringLiteral("7"));
    QCOMPARE(m.questionId(), QStringLiteral("q1"));

    // In a plan column goto emits the question signal again, so the count reaches 2.
    QVERIFY(m.apply(KeRoomCommands::pageGoto(2), QStringLiteral("t")));
    QCOMPARE(question.size(), 2); // goto in a plan announces the page
    // Going to column 12 and back restores 11 at its remembered index 2.
    QVERIFY(m.apply(KeRoomCommands::column("0", "7", "12"), QStringLiteral("t")));
    QVERIFY(m.apply(KeRoomCommands::column("0", "7", "11"), QStringLiteral("t")));
    QCOMPARE(m.currentIndex(), 2);

    // Inside a synchronisation the position of the plan is not taken over.
    m.setSynchronising(true);
    QVERIFY(m.apply(KeRoomCommands::column("0", "7", "12"), QStringLiteral("t")));
    QCOMPARE(m.columnId(), QStringLiteral("11"));
    QCOMPARE(m.currentCoursewareId(), QStringLiteral("7|12"));
}

// A question sets the current page's button flag and the open count to 1; stop clears both, and
// the status signal fires true then false.
void TestBoardModel::questionFlags()
{
    KeBoardModel m;
    QSignalSpy status(&m, &KeBoardModel::sigSynQuestionStatus);
    QVERIFY(m.apply(KeRoomCommands::question("q", "7", "11"), "t"));
    QVERIFY(m.currentPage().questionBtnStatus);
    QCOMPARE(m.questionOpen(), 1);
    QVERIFY(m.apply(KeRoomCommands::stopQuestion("q"), "t"));
    QVERIFY(!m.currentPage().questionBtnStatus);
    QCOMPARE(m.questionOpen(), 0);
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(0).at(0).toBool(), true);
    QCOMPARE(status.at(1).at(0).toBool(), false);

    // An automatic picture sets background, height 3.5 and its own question id q9 on the current
    // page.
    QVERIFY(m.apply(KeRoomCommands::autoPicture("0", "7", "11", "http://127.0.0.1/a.png", "q9", "1.0", "3.5"), "t"));
    QCOMPARE(m.currentPage().bgimg, QStringLiteral("http://127.0.0.1/a.png"));
    QCOMPARE(m.currentPage().height, 3.5);
    QCOMPARE(m.currentPage().questionId, QStringLiteral("q9"));
}

// Bodies that are not a JSON object report false; well-formed objects with an unknown domain,
// command or wrong member types report true, and either way the board must match an untouched one.
void TestBoardModel::badBodiesChangeNothing_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("not json") << "{\"domain\":\"draw\",\"command\":\"clear\"" << false;
    QTest::newRow("array") << "[1,2]" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown command") << "{\"domain\":\"draw\",\"command\":\"explode\"}" << true;
    QTest::newRow("unknown domain") << "{\"domain\":\"moon\",\"command\":\"clear\"}" << true;
    QTest::newRow("wrong types")
        << "{\"domain\":\"draw\",\"command\":\"courware\",\"content\":{\"docId\":5,\"urls\":\"x\"}}" << true;
}

void TestBoardModel::badBodiesChangeNothing()
{
    QFETCH(QString, body);
    QFETCH(bool, parsed);
    KeBoardModel m, untouched;
    QVERIFY(m.apply(trailBody(0.1), "A"));
    QVERIFY(untouched.apply(trailBody(0.1), "A"));
    QCOMPARE(m.apply(body, QStringLiteral("A")), parsed);
    QVERIFY(m.sameBoard(untouched));
}

// After reset, a model that had switched courseware twice equals a new one and forgets every
// remembered position.
void TestBoardModel::resetAfterFirstStart()
{
    KeBoardModel m;
    withCourseware(m, 2);
    QVERIFY(m.apply(KeRoomCommands::courware(QStringLiteral("D2"), urls(2)), QStringLiteral("t")));
    m.reset();
    KeBoardModel fresh;
    QVERIFY(m.sameBoard(fresh));
    QVERIFY(m.rememberedPages().isEmpty());
}

void TestBoardModel::numberFormats()
{
    // fixed always writes six decimals, so 1/3 is cut to 0.333333.
    QCOMPARE(KeBoardFormat::fixed(0.5), QStringLiteral("0.500000"));
    QCOMPARE(KeBoardFormat::fixed(1.0 / 3), QStringLiteral("0.333333"));
    QCOMPARE(KeBoardFormat::strokeWidth(0.000997), QStringLiteral("0.000997"));
    // strokeWidth keeps 0.0039062 unrounded where fixed would give 0.003906.
    QCOMPARE(KeBoardFormat::strokeWidth(0.0039062), QStringLiteral("0.0039062"));
    // Only the three tool widths 0.000977, 0.003906 and 0.007812 map to types 0, 1 and 2; any
    // other width gives an empty string.
    QCOMPARE(KeBoardFormat::widthType(0.000977), QStringLiteral("0"));
    QCOMPARE(KeBoardFormat::widthType(0.003906), QStringLiteral("1"));
    QCOMPARE(KeBoardFormat::widthType(0.007812), QStringLiteral("2"));
    QCOMPARE(KeBoardFormat::widthType(0.000997), QString()); // the initial pen is none of them
    // Colours are six lowercase hex digits, whatever the case of the input.
    QCOMPARE(KeBoardFormat::color(0x0a0B0c), QStringLiteral("0a0b0c"));
    // A page scrolled by half a board, content twice the board height.
    QCOMPARE(KeBoardFormat::contentY(800, 1600, 0.5, 0.5), 0.5);
}

void TestBoardModel::drawingCommandTexts()
{
    // Members appear in alphabetical order and coordinates with six decimals, matching what other
    // boards send.
    QCOMPARE(KeBoardFormat::trail({ QPointF(0.25, 0.5) }, 0.003906, 0x112233, false),
        QStringLiteral("{\"command\":\"trail\",\"content\":{\"color\":\"112233\",\"trail\":[{\"x\":\"0.250000\","
                       "\"y\":\"0.500000\"}],\"type\":\"pencil\",\"width\":\"0.003906\",\"widthType\":\"1\"},"
                       "\"domain\":\"draw\"}"));
    // An eraser is written as colour ffffff with type eraser and without widthType, whatever
    // colour was passed.
    const QString eraser = KeBoardFormat::trail({ QPointF(0, 0) }, 0.003906, 0x112233, true);
    QVERIFY(eraser.contains(QLatin1String("\"color\":\"ffffff\"")));
    QVERIFY(eraser.contains(QLatin1String("\"type\":\"eraser\"")));
    QVERIFY(!eraser.contains(QLatin1String("widthType")));
    // Ellipses and polygons carry the fixed width 0.000977 instead of a passed width.
    QCOMPARE(KeBoardFormat::ellipse(0.1, 0.2, 0.3, 0.4, 45, 0xabcdef),
        QStringLiteral("{\"command\":\"ellipse\",\"content\":{\"angle\":\"45.000000\",\"color\":\"abcdef\","
                       "\"rectHeight\":\"0.400000\",\"rectWidth\":\"0.300000\",\"rectX\":\"0.100000\","
                       "\"rectY\":\"0.200000\",\"width\":\"0.000977\"},\"domain\":\"draw\"}"));
    QVERIFY(KeBoardFormat::polygon({ QPointF(0, 0), QPointF(1, 1) }, 0).contains("\"width\":\"0.000977\""));
}

void TestBoardModel::oldLayoutFromVersionLines()
{
    // The flag is static, so it is set to a known value before each line is applied.
    KeOldLayout::setOld(false);
    // A line that is not a version line reports false and leaves the flag as it was.
    QVERIFY(!KeOldLayout::applyVersionLine(QStringLiteral("hello")));
    QVERIFY(!KeOldLayout::isOld());
    QVERIFY(KeOldLayout::applyVersionLine(QStringLiteral("rec version:2.3.2")));
    QVERIFY(KeOldLayout::isOld());
    // A later version line overrides the earlier one, so the flag can go back to not old.
    QVERIFY(KeOldLayout::applyVersionLine(QStringLiteral("version:3.10.19")));
    QVERIFY(!KeOldLayout::isOld());
}

// Runs with a core application only, since no window or painting is needed here.
QTEST_GUILESS_MAIN(TestBoardModel)
#include "tst_boardmodel.moc"
