// The rules the classroom window and its question views show things by,
// from the window's own script: the exercise bar's pages and tips, which view
// a question goes to and how, the column menu's choice, the plan and media
// lists, which areas the window shows, the tip bar and the room's prompts.
#include <testenv.h>

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {

// Wraps the text in brackets so that QJsonDocument::fromJson, which accepts only an object or
// array at the top, also takes a bare value, then returns element 0 as a QVariant. Invalid text
// gives an empty array, so element 0 is an undefined JSON value.
QVariant json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0).toVariant();
}

} // namespace

// Data-driven Qt Test. Each `_data` slot fills a table, and its paired slot runs one row at a
// time. Each row calls a function of the window's script through a QML object created once in
// initTestCase.
class TestRoomRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exerciseBar_data();
    void exerciseBar();
    void questionRoute_data();
    void questionRoute();
    void pictureStatus_data();
    void pictureStatus();
    void startButton_data();
    void startButton();
    void menuSelection_data();
    void menuSelection();
    void planLists_data();
    void planLists();
    void windowAreas_data();
    void windowAreas();
    void tipBar_data();
    void tipBar();
    void stageHint_data();
    void stageHint();
    void prompts_data();
    void prompts();
    void compositeSteps_data();
    void compositeSteps();

private:
    // Calls a function of the script with the arguments; its answer as JSON.
    QJsonValue call(const QString &name, const QVariantList &args);
    // Declared before m_caller, so m_caller is destroyed first and the QML object never outlives
    // the engine that created it.
    QQmlEngine m_engine;
    // Holds the QtObject created in initTestCase, or null if creation failed.
    std::unique_ptr<QObject> m_caller;
};

// Builds the caller component from an in-memory string rather than a file. The URL only sets the
// base for relative imports, so "js/roomrules.js" is resolved next to classroom/ui/main.qml. The
// caller applies Rules[name] to the argument array and returns JSON.stringify of the answer.
// Objects, arrays, numbers and strings therefore all cross into C++ as one string that call()
// parses back.
void TestRoomRules::initTestCase()
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.12\nimport \"js/roomrules.js\" as Rules\n"
                      "QtObject { function call(name, args) { return JSON.stringify(Rules[name].apply(null, args)) } }",
        QUrl::fromLocalFile(TestEnv::sourceDir() + QStringLiteral("/classroom/ui/main.qml")));
    m_caller.reset(component.create());
    // A failure here aborts the whole test case with the QML error text, so no later slot runs
    // against a null m_caller.
    QVERIFY2(m_caller, qPrintable(component.errorString()));
}

// Invokes the QML function by name, with both arguments and the answer passed as QVariant. The
// argument list goes in as a single QVariant so the script receives one array for apply. If the
// invocation fails, call() returns Undefined, so the caller's toObject() is empty and the
// comparisons fail rather than crash.
QJsonValue TestRoomRules::call(const QString &name, const QVariantList &args)
{
    QVariant answer;
    const bool ok = QMetaObject::invokeMethod(
        m_caller.get(), "call", Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, name), Q_ARG(QVariant, QVariant(args)));
    if (!ok)
        return QJsonValue(QJsonValue::Undefined);
    // Brackets are added for the same reason as in json(): stringify of a string or number is a
    // bare value. An empty answer gives an empty array, so element 0 is Undefined.
    return QJsonDocument::fromJson("[" + answer.toString().toUtf8() + "]").array().at(0);
}

// Value is a 1-based page and index the expected 0-based page, clamped to 0..total-1. For example,
// previous from page 3 gives index 1 and next from page 4 of 5 gives index 4. Previous and next
// set a tip only when they cannot move, while a jump sets one whenever it lands on the first or
// last page.
void TestRoomRules::exerciseBar_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariant>("value"); // current page, or the typed page for a jump
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("tip");
    QTest::newRow("previous from page 3") << "previousPage" << QVariant(3) << 5 << 1 << "";
    QTest::newRow("previous from page 2 is the first") << "previousPage" << QVariant(2) << 5 << 0 << "";
    QTest::newRow("previous on page 1") << "previousPage" << QVariant(1) << 5 << 0 << "onePage";
    QTest::newRow("next from page 1") << "nextPage" << QVariant(1) << 5 << 1 << "";
    QTest::newRow("next from page 4 of 5") << "nextPage" << QVariant(4) << 5 << 4 << "";
    // Never an index past the last page.
    QTest::newRow("next on the last page") << "nextPage" << QVariant(5) << 5 << 4 << "lastPage";
    QTest::newRow("next beyond the last page") << "nextPage" << QVariant(9) << 5 << 4 << "lastPage";
    QTest::newRow("next on a single page") << "nextPage" << QVariant(1) << 1 << 0 << "lastPage";
    QTest::newRow("jump to 3") << "jumpPage" << QVariant(3) << 5 << 2 << "";
    // Jumps to 0, to a negative page or to empty text all clamp to the first page with the
    // first-page tip.
    QTest::newRow("jump to 0") << "jumpPage" << QVariant(0) << 5 << 0 << "onePage";
    QTest::newRow("jump below 0") << "jumpPage" << QVariant(-4) << 5 << 0 << "onePage";
    QTest::newRow("jump to 1") << "jumpPage" << QVariant(1) << 5 << 0 << "onePage";
    QTest::newRow("jump to the last page") << "jumpPage" << QVariant(5) << 5 << 4 << "lastPage";
    QTest::newRow("jump past the total") << "jumpPage" << QVariant(12) << 5 << 4 << "lastPage";
    // Text "4" is read as the number 4, giving index 3.
    QTest::newRow("jump typed as text") << "jumpPage" << QVariant("4") << 5 << 3 << "";
    QTest::newRow("jump to nothing typed") << "jumpPage" << QVariant("") << 5 << 0 << "onePage";
}

// One row checks both the bar's step and the tip text the window shows for the step's tip name.
void TestRoomRules::exerciseBar()
{
    QFETCH(QString, button);
    QFETCH(QVariant, value);
    QFETCH(int, total);
    QFETCH(int, index);
    QFETCH(QString, tip);
    const QJsonObject r = call(button, { value, total }).toObject();
    // The -1 default makes a missing index fail instead of reading as page 0.
    QCOMPARE(r.value("index").toInt(-1), index);
    QCOMPARE(r.value("tip").toString(), tip);
    if (button == QLatin1String("previousPage"))
        QCOMPARE(r.value("status").toString(), QStringLiteral("pre"));
    if (button == QLatin1String("nextPage"))
        QCOMPARE(r.value("status").toString(), QStringLiteral("next"));
    // Feeds the row's expected tip, not the answer's, so the text check stands on its own. An
    // empty tip name must map to empty text.
    const QString text = call("pageTipText", { tip }).toString();
    QCOMPARE(text,
        tip == QLatin1String("onePage")        ? QStringLiteral("已经到第一页了!")
            : tip == QLatin1String("lastPage") ? QStringLiteral("已经到最后一页了!")
                                               : QString());
}

// Browse is false for live answering and true for a handed-in question. Expected results by row:
// mode 1 live, 2 browse, and 0 with an empty view when the type is missing or unknown. Type "2" as
// text routes like the number 2. Capture is true only when browsing without a non-empty stored
// picture URL. A pictureStatus of -1 means no status is set.
void TestRoomRules::questionRoute_data()
{
    QTest::addColumn<QVariant>("question");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("capture");
    QTest::addColumn<int>("pictureStatus");
    QTest::newRow("no type: ignored") << json(R"({"id":"1"})") << false << "" << 0 << false << -1;
    QTest::newRow("learning target as text")
        << json(R"({"questionType":0,"content":"<p>a</p>"})") << false << "richText" << 1 << false << 5;
    // A learning target with a stored picture has no view and status 2 instead of rich text with
    // status 5.
    QTest::newRow("learning target as picture")
        << json(R"({"questionType":0,"baseImage":{"imageUrl":"http://h/a.png","width":10,"height":20}})") << false << ""
        << 1 << false << 2;
    QTest::newRow("single choice") << json(R"({"questionType":1})") << false << "SingleChoiceQuestionView" << 1 << false
                                   << 5;
    // An empty imageUrl counts as no picture, so browsing still captures.
    QTest::newRow("single choice handed in") << json(R"({"questionType":1,"baseImage":{"imageUrl":""}})") << true
                                             << "SingleChoiceQuestionView" << 2 << true << -1;
    QTest::newRow("multiple choice as text type")
        << json(R"({"questionType":"2"})") << false << "MultipleChoiceQuestionsView" << 1 << false << 5;
    QTest::newRow("true or false") << json(R"({"questionType":3})") << false << "JudgmentQuestionView" << 1 << false
                                   << 5;
    QTest::newRow("fill in the blanks") << json(R"({"questionType":4})") << true << "CloudFillBlankView" << 2 << true
                                        << -1;
    QTest::newRow("short answer") << json(R"({"questionType":5})") << false << "CloudMultipleChoice" << 1 << false << 5;
    // A stored picture is never captured again.
    QTest::newRow("short answer with its picture")
        << json(R"({"questionType":5,"baseImage":{"imageUrl":"http://h/q.png"}})") << true << "CloudMultipleChoice" << 2
        << false << 2;
    QTest::newRow("composite") << json(R"({"questionType":6})") << false << "CloudCompositeTopicView" << 1 << false
                               << -1;
    // Browsing a composite switches it from its answering view to the browse view.
    QTest::newRow("composite handed in") << json(R"({"questionType":6})") << true << "CloudTopicBrowsView" << 2 << false
                                         << -1;
    QTest::newRow("unknown type") << json(R"({"questionType":9})") << false << "" << 0 << false << -1;
}

// QTEST compares against the named column directly, so only the inputs need fetching.
void TestRoomRules::questionRoute()
{
    QFETCH(QVariant, question);
    QFETCH(bool, browse);
    const QJsonObject r = call("questionRoute", { question, browse }).toObject();
    QTEST(r.value("view").toString(), "view");
    QTEST(r.value("mode").toInt(), "mode");
    QTEST(r.value("capture").toBool(), "capture");
    QTEST(r.value("pictureStatus").toInt(), "pictureStatus");
}

// Statuses 2 and 4 both lead to the board and 0 and 5 to the view. Status 3 has no action, so the
// expected answer is empty.
void TestRoomRules::pictureStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("action");
    QTest::newRow("not done") << 0 << "view";
    QTest::newRow("captured") << 1 << "upload";
    QTest::newRow("stored") << 2 << "board";
    QTest::newRow("done") << 4 << "board";
    QTest::newRow("the view itself") << 5 << "view";
    QTest::newRow("unknown") << 3 << "";
}

void TestRoomRules::pictureStatus()
{
    QFETCH(int, status);
    QTEST(call("pictureAction", { status }).toString(), "action");
}

// Started is a list of {questionId, state} records. Rows expect a question to be done when it has
// a non-empty stored picture, or when a record with its id has state 1. The start button is
// expected only when the lesson has started and the question is not done.
void TestRoomRules::startButton_data()
{
    QTest::addColumn<QVariant>("question");
    QTest::addColumn<QVariant>("started");
    QTest::addColumn<bool>("lessonStarted");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("shown");
    QTest::newRow("fresh question, lesson started") << json(R"({"id":"7"})") << json("[]") << true << false << true;
    QTest::newRow("fresh question, no lesson") << json(R"({"id":"7"})") << json("[]") << false << false << false;
    QTest::newRow("stored picture") << json(R"({"id":"7","baseImage":{"imageUrl":"http://h/7.png"}})") << json("[]")
                                    << true << true << false;
    QTest::newRow("empty stored picture")
        << json(R"({"id":"7","baseImage":{"imageUrl":""}})") << json("[]") << true << false << true;
    QTest::newRow("started, not saved") << json(R"({"id":"7"})") << json(R"([{"questionId":"7","state":0}])") << true
                                        << false << true;
    // A numeric id 7 must match the text questionId "7".
    QTest::newRow("picture saved here") << json(R"({"id":7})") << json(R"([{"questionId":"7","state":1}])") << true
                                        << true << false;
    // A saved record for another id leaves this question not done.
    QTest::newRow("another question saved")
        << json(R"({"id":"8"})") << json(R"([{"questionId":"7","state":1}])") << true << false << true;
}

// Both functions take the same question and started list, so each row checks them against one
// state.
void TestRoomRules::startButton()
{
    QFETCH(QVariant, question);
    QFETCH(QVariant, started);
    QFETCH(bool, lessonStarted);
    QTEST(call("questionDone", { question, started }).toBool(), "done");
    QTEST(call("startButtonShown", { question, started, lessonStarted }).toBool(), "shown");
}

// Index is the expected position in the three entries built in menuSelection(). Rows expect a zero
// plan or column id to pick position 0, and text ids to match like numbers. Any pair with no exact
// match also falls back to 0. For example, (7001, 8003) matches the third entry, giving 2.
void TestRoomRules::menuSelection_data()
{
    QTest::addColumn<QVariant>("planId");
    QTest::addColumn<QVariant>("itemId");
    QTest::addColumn<int>("index");
    QTest::newRow("plan 0") << QVariant(0) << QVariant(8002) << 0;
    QTest::newRow("column 0") << QVariant(7001) << QVariant(0) << 0;
    QTest::newRow("(0, 5) selects the first") << QVariant(0) << QVariant(5) << 0;
    QTest::newRow("both ids") << QVariant(7001) << QVariant(8003) << 2;
    QTest::newRow("both ids as text") << QVariant("7001") << QVariant("8002") << 1;
    QTest::newRow("column of another plan") << QVariant(7009) << QVariant(8003) << 0;
    QTest::newRow("no such column") << QVariant(7001) << QVariant(8999) << 0;
}

// Entry ids are text, so every numeric row also tests matching across types.
void TestRoomRules::menuSelection()
{
    QFETCH(QVariant, planId);
    QFETCH(QVariant, itemId);
    const QVariant entries = json(R"([{"planId":"7001","itemId":"8001"},{"planId":"7001","itemId":"8002"},)"
                                  R"({"planId":"7001","itemId":"8003"}])");
    QTEST(call("menuSelection", { entries, planId, itemId }).toInt(), "index");
    // With no entries the answer is -1 whatever the ids are.
    QCOMPARE(call("menuSelection", { json("[]"), planId, itemId }).toInt(), -1);
}

// One-to-one replies are expected to keep each plan's id and planType (text "2" read as 2), after
// a leading placeholder with value -1 and type 0. Small-class replies are expected to use each
// non-media entry's position as value and planType 2. Type 14 entries go to media, with .wmv and
// .RMVB giving "3" and .mp3 giving "2", so the extension check ignores case.
void TestRoomRules::planLists_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QStringList>("plans"); // key:value:planType
    QTest::addColumn<QStringList>("media"); // key:values:fileUrl
    QTest::newRow("empty") << json("[]") << false << QStringList() << QStringList();
    QTest::newRow("one-to-one") << json(
        R"([{"id":7001,"planName":"分数","createName":"王老师","planDesc":"新讲义","planType":1},)"
        R"({"id":7002,"planName":"课件","planType":"2"}])")
                                << false << QStringList { "请选择讲义:-1:0", "分数:7001:1", "课件:7002:2" }
                                << QStringList();
    QTest::newRow("small class") << json(R"([{"fileName":"第一讲","images":["a.png"],"type":1},)"
                                         R"({"fileName":"a.wmv","images":[],"type":14,"path":"http://h/a.wmv"},)"
                                         R"({"fileName":"歌","images":[],"type":14,"path":"http://h/song.mp3"},)"
                                         R"({"fileName":"讲义","images":[],"type":2},)"
                                         R"({"fileName":"片","type":14,"path":"http://h/B.RMVB"}])")
                                 << true << QStringList { "请选择讲义:-1:0", "第一讲:0:2", "讲义:3:2" }
                                 << QStringList { "a.wmv:3:http://h/a.wmv", "歌:2:http://h/song.mp3",
                                        "片:3:http://h/B.RMVB" };
}

// Value and planType are read with toInt and values with toString. QJsonValue gives 0 for a string
// read as a number and empty text for a number read as a string. So plan values must come back as
// numbers and media values as text.
void TestRoomRules::planLists()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, small);
    const QJsonObject r = call("planEntries", { reply, small }).toObject();
    QStringList plans, media;
    for (const QJsonValue &v : r.value("plans").toArray()) {
        const QJsonObject o = v.toObject();
        plans << QStringLiteral("%1:%2:%3")
                     .arg(o.value("key").toString())
                     .arg(o.value("value").toInt())
                     .arg(o.value("planType").toInt());
    }
    for (const QJsonValue &v : r.value("media").toArray()) {
        const QJsonObject o = v.toObject();
        media << o.value("key").toString() + ':' + o.value("values").toString() + ':' + o.value("fileUrl").toString();
    }
    QTEST(plans, "plans");
    QTEST(media, "media");

    // Picking: a new plan asks for its columns, courseware and unstructured
    // plans for their pages, anything else leaves the mode as it is.
    QCOMPARE(call("planAction", { 1, 2 }).toObject().value("mode").toInt(), 1);
    QCOMPARE(call("planAction", { 2, 1 }).toObject().value("request").toString(), QStringLiteral("pages"));
    QCOMPARE(call("planAction", { 100, 1 }).toObject().value("mode").toInt(), 2);
    QCOMPARE(call("planAction", { 3, 4 }).toObject().value("mode").toInt(), 4);
    QCOMPARE(call("planAction", { 3, 4 }).toObject().value("request").toString(), QString());
}

// Each row lists, sorted, the areas expected to be true in the answer. fullScreenButton appears in
// every row, and questionArea only when isHomework is not 2. Full screen drops bottomBar. The
// overlay is expected only for a finished lesson with idShowClassTrail set and no placeholder
// shown, while overlayToggle follows lessonIsFinished alone.
void TestRoomRules::windowAreas_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<QStringList>("shown");
    const QStringList always { "fullScreenButton", "questionArea" };
    QTest::newRow("nothing picked yet") << json(R"({"hasClicked":false,"isHomework":2})")
                                        << QStringList { "fullScreenButton" };
    QTest::newRow("nothing picked, media listed") << json(R"({"hasClicked":false,"isHomework":2,"mediaCount":2})")
                                                  << QStringList { "fullScreenButton", "mediaButton" };
    QTest::newRow("courseware") << json(R"({"hasClicked":true,"isHomework":2})")
                                << QStringList { "board", "bottomBar", "exerciseBar", "fullScreenButton" };
    QTest::newRow("courseware in full screen") << json(R"({"hasClicked":true,"isHomework":2,"fullScreenType":true})")
                                               << QStringList { "board", "exerciseBar", "fullScreenButton" };
    QTest::newRow("practice") << json(R"({"hasClicked":true,"isHomework":1,"answersAllowed":true})")
                              << QStringList { "columnMenu", "exerciseBar", "fullScreenButton", "questionArea" };
    // analysisButton appears only in this correction row with answers allowed.
    QTest::newRow("correction with answers") << json(R"({"hasClicked":true,"isHomework":3,"answersAllowed":true})")
                                             << QStringList { "analysisButton", "board", "bottomBar", "columnMenu",
                                                    "exerciseBar", "fullScreenButton", "questionArea" };
    QTest::newRow("browse without answers")
        << json(R"({"hasClicked":true,"isHomework":4})")
        << QStringList { "bottomBar", "columnMenu", "exerciseBar", "fullScreenButton", "questionArea" };
    QTest::newRow("browse in full screen")
        << json(R"({"hasClicked":true,"isHomework":4,"answersAllowed":true,"fullScreenType":true})")
        << QStringList { "columnMenu", "exerciseBar", "fullScreenButton", "questionArea" };
    QTest::newRow("finished lesson, overlay off")
        << json(R"({"hasClicked":true,"isHomework":2,"lessonIsFinished":true})")
        << QStringList { "board", "bottomBar", "exerciseBar", "fullScreenButton", "overlayToggle" };
    QTest::newRow("finished lesson, overlay on")
        << json(R"({"hasClicked":true,"isHomework":2,"lessonIsFinished":true,"idShowClassTrail":true})")
        << QStringList { "board", "bottomBar", "exerciseBar", "fullScreenButton", "overlay", "overlayToggle" };
    QTest::newRow("overlay under a placeholder")
        << json(R"({"hasClicked":true,"isHomework":2,"lessonIsFinished":true,"idShowClassTrail":true,)"
                R"("placeholderShown":true})")
        << QStringList { "board", "bottomBar", "exerciseBar", "fullScreenButton", "overlayToggle" };
}

// Keys whose value is false or not a boolean drop out. Sorting makes the comparison independent of
// the order the keys come back in.
void TestRoomRules::windowAreas()
{
    QFETCH(QVariant, state);
    const QJsonObject r = call("windowAreas", { state }).toObject();
    QStringList shown;
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it.value().toBool())
            shown << it.key();
    }
    shown.sort();
    QTEST(shown, "shown");
}

// Duration is expected to be 3000 ms unless the text is longer than 30 characters, when it is
// 10000. The two long rows end with the same two characters both page tips contain and are shown,
// while the other texts are not.
void TestRoomRules::tipBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("duration");
    QTest::newRow("first page") << "已经到第一页了!" << true << 3000;
    QTest::newRow("last page") << "已经到最后一页了!" << true << 3000;
    QTest::newRow("other tip") << "图片上传失败" << false << 3000;
    QTest::newRow("plan failure") << "获取讲义失败，请您重新进入教室!" << false << 3000;
    // 31 + 2 = 33 characters, over 30, so 10000.
    QTest::newRow("long page tip") << QString(31, QLatin1Char('x')) + QStringLiteral("一页") << true << 10000;
    // 28 + 2 = 30 characters, at the limit, so still 3000.
    QTest::newRow("exactly 30 characters") << QString(28, QLatin1Char('x')) + QStringLiteral("一页") << true << 3000;
}

void TestRoomRules::tipBar()
{
    QFETCH(QString, text);
    QTEST(call("tipShown", { text }).toBool(), "shown");
    QTEST(call("tipDuration", { text }).toInt(), "duration");
}

// The hint asks to pick a plan only when plans exist, none is picked and the list did not fail. A
// failure gives the same text as the plan-failure tip, and zero plans without failure gives
// nothing.
void TestRoomRules::stageHint_data()
{
    QTest::addColumn<int>("plans");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("hint");
    QTest::newRow("plans to pick") << 5 << false << false << "请选择讲义";
    QTest::newRow("no plans yet") << 0 << false << false << "";
    QTest::newRow("plan list failed") << 0 << true << false << "获取讲义失败，请您重新进入教室!";
    QTest::newRow("picked") << 5 << false << true << "";
}

void TestRoomRules::stageHint()
{
    QFETCH(int, plans);
    QFETCH(bool, failed);
    QFETCH(bool, picked);
    QTEST(call("stageHint", { plans, failed, picked }).toString(), "hint");
}

// Each prompt maps to an ordered list of action names. QStringList comparison checks order as well
// as content.
void TestRoomRules::prompts_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("route changed") << "changedWay" << QStringList { "changeChannel" };
    QTest::newRow("media channel changed") << "61" << QStringList { "videoPanel", "changeChannel" };
    QTest::newRow("history synchronised") << "2" << QStringList { "synLesson", "selectAnnounced" };
    QTest::newRow("stay in class") << "StayInclass" << QStringList { "clearStarted", "videoPanel", "hidePopups" };
    QTest::newRow("68") << "68" << QStringList { "videoPanel" };
    QTest::newRow("entered and synchronised") << "22" << QStringList { "videoPanel", "synLesson", "allowBottomBar" };
    QTest::newRow("class begins") << "51" << QStringList { "videoPanel", "startClass" };
    QTest::newRow("listening") << "52" << QStringList { "videoPanel", "listenTip" };
    QTest::newRow("another prompt") << "62" << QStringList { "videoPanel" };
    // Each of these prompts is expected to yield no actions. Each row is named after its prompt.
    for (const char *ignored : { "autoConnectionNetwork", "showAutoChangeIpview", "autoChangeIpSuccess",
             "autoChangeIpFail", "65", "10", "4", "5", "0", "1" })
        QTest::newRow(ignored) << ignored << QStringList();
}

// Non-string elements in the answer turn into empty strings and so fail the comparison.
void TestRoomRules::prompts()
{
    QFETCH(QString, prompt);
    QStringList actions;
    for (const QJsonValue &v : call("promptActions", { prompt }).toArray())
        actions << v.toString();
    QTEST(actions, "actions");
}

// Index is the current child of a composite question and count its number of children. Child is
// the expected new index. Page names the direction the outer exercise page should turn when the
// step leaves the composite, else it is empty. For example, next from child 1 of 2 keeps child 1
// and turns the page "next".
void TestRoomRules::compositeSteps_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<int>("child");
    QTest::addColumn<QString>("page");
    QTest::newRow("next child") << 0 << 2 << "next" << 1 << "";
    QTest::newRow("past the last child") << 1 << 2 << "next" << 1 << "next";
    QTest::newRow("previous child") << 1 << 2 << "pre" << 0 << "";
    QTest::newRow("before the first child") << 0 << 2 << "pre" << 0 << "pre";
    // With no children the step stays at 0 and passes straight to the next page.
    QTest::newRow("no children") << 0 << 0 << "next" << 0 << "next";
}

void TestRoomRules::compositeSteps()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, direction);
    const QJsonObject r = call("childStep", { index, count, direction }).toObject();
    QTEST(r.value("child").toInt(), "child");
    QTEST(r.value("page").toString(), "page");
}

// Runs with a QCoreApplication and no window. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRoomRules)
#include "tst_roomrules.moc"
