// The question views of the classroom window, headless: each document loads
// without a QML warning; the exercise bar signals pages and tips; the column
// menu selects; a question goes to the view of its type, a stored picture is
// reported instead of the view, and a handed-in question is laid out with the
// student's answer and captured into a picture file; the answer analysis
// switches among child questions.
#include <testenv.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps only QtWarningMsg messages; debug, info, critical and fatal messages go on uncollected.
// Every message is still forwarded to the handler that was active before, so the usual test output
// keeps showing it.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    // Guarded so a null previous handler is never called.
    if (g_previous)
        g_previous(type, context, message);
}

// Resolves against the source tree, so the documents are read straight from the checked-in QML
// rather than from a build copy.
QString document(const QString &name)
{
    return TestEnv::sourceDir() + QStringLiteral("/classroom/ui/questions/") + name;
}

// Turns a JSON literal into the QVariantMap or QVariantList form that QML functions receive
// through invokeMethod; text that does not parse yields a null QVariant.
QVariant json(const char *text)
{
    return QJsonDocument::fromJson(text).toVariant();
}

// Depth-first, pre-order search over visual children (childItems), which QObject::findChild does
// not walk; checks item itself first and returns the first match, or null when nothing under item
// has that objectName.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The student picked B while the answer is A, with isRight 0. The capture test therefore expects
// option1 to be picked, option0 to be correct, a score of 0 and a picture path containing the id
// 9001.
const char kSingleChoice[] = R"({"id":"9001","questionType":1,"orderNumber":1,"content":"把苹果平均分成2份",)"
                             R"("questionItems":[{"item":"A","content":"二分之一"},{"item":"B","content":"三分之一"},)"
                             R"({"item":"C","content":"四分之二"}],"answer":["A"],"studentAnswer":"B","isRight":0,)"
                             R"("score":5,"knowledges":[{"konwledgeName":"分数"}],"analyse":"平均分"})";

} // namespace

class TestQuestionViews : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before the application object exists, which is when the Quick
    // backend must be chosen; the software backend renders and grabs windows without a GPU.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest runs init before every data row as well, so each closing comparison with an empty
    // list sees only the warnings of that row.
    void init() { g_warnings.clear(); }
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void exerciseBar();
    void columnMenu();
    void storedPictureIsReportedNotShown();
    void questionGoesToItsView_data();
    void questionGoesToItsView();
    void handedInQuestionIsCaptured();
    void answerAnalysisOfChildQuestions();
    void compositeMovesPastItsChildren();

private:
    std::unique_ptr<QObject> create(const QString &name);
    // Shared by every document made through create; those objects belong to a unique_ptr local to
    // one test and are gone before the engine is.
    QQmlEngine m_engine;
};

void TestQuestionViews::initTestCase()
{
    g_previous = qInstallMessageHandler(collect);
}

void TestQuestionViews::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
}

// The URL is a local file, so compiling finishes before component.create() returns. On failure the
// error text is written as a warning, which lands in g_warnings, and the returned null makes the
// caller's QVERIFY fail.
std::unique_ptr<QObject> TestQuestionViews::create(const QString &name)
{
    QQmlComponent component(&m_engine, QUrl::fromLocalFile(document(name)));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning("%s", qPrintable(component.errorString()));
    return object;
}

void TestQuestionViews::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("name");
    // One row per .qml file in the questions folder, sorted by name.
    const QStringList names = QDir(TestEnv::sourceDir() + QStringLiteral("/classroom/ui/questions"))
                                  .entryList({ QStringLiteral("*.qml") }, QDir::Files, QDir::Name);
    // Requiring at least 15 files stops a wrong source path from producing zero rows and passing
    // with nothing checked.
    QVERIFY(names.size() >= 15);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestQuestionViews::loadsWithoutWarnings()
{
    QFETCH(QString, name);
    std::unique_ptr<QObject> view = create(name);
    QVERIFY(view);
    // Lets queued work started during creation run, so warnings it raises are collected before the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(g_warnings, QStringList());
}

void TestQuestionViews::exerciseBar()
{
    std::unique_ptr<QObject> bar = create(QStringLiteral("CloudExercisePageView.qml"));
    QVERIFY(bar);
    QSignalSpy pages(bar.get(), SIGNAL(sigPage(QString, int)));
    QSignalSpy jumps(bar.get(), SIGNAL(sigJumpPage(int)));
    QSignalSpy tips(bar.get(), SIGNAL(sigTipPage(QString)));
    QSignalSpy recovers(bar.get(), SIGNAL(sigRecoverPage()));
    // Five pages, standing on the last. Every expected page number below fits the target page
    // minus one: next on page 5 of 5 stays on 5 and reports 4; previous from 3 goes to 2 and
    // reports 1.
    bar->setProperty("totalPage", 5);
    bar->setProperty("currentPage", 5);

    // Next on the last page stays on it and says so.
    QMetaObject::invokeMethod(bar.get(), "next");
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0), QVariantList({ "next", 4 }));
    QCOMPARE(tips.takeFirst(), QVariantList { "lastPage" });
    // One sigRecoverPage per press; after next, previous and two jumps the count is 4.
    QCOMPARE(recovers.size(), 1);
    // The buttons rest after a press, then come back.
    QCOMPARE(bar->property("buttonsEnabled").toBool(), false);
    // QTRY_VERIFY polls with the default five-second timeout, so the buttons must come back on
    // their own after a pause.
    QTRY_VERIFY(bar->property("buttonsEnabled").toBool());

    bar->setProperty("currentPage", 3);
    QMetaObject::invokeMethod(bar.get(), "previous");
    QCOMPARE(pages.last(), QVariantList({ "pre", 1 }));
    // A page in the middle raises no tip.
    QVERIFY(tips.isEmpty());

    // jump takes text, as typed by the user. "0" lands on page 1 (reported 0, tip onePage); "12"
    // is held to page 5 (reported 4, tip lastPage).
    QMetaObject::invokeMethod(bar.get(), "jump", Q_ARG(QVariant, "0"));
    QCOMPARE(jumps.takeFirst(), QVariantList { 0 });
    QCOMPARE(tips.takeFirst(), QVariantList { "onePage" });
    QTRY_VERIFY(bar->property("buttonsEnabled").toBool());
    QMetaObject::invokeMethod(bar.get(), "jump", Q_ARG(QVariant, "12"));
    QCOMPARE(jumps.takeFirst(), QVariantList { 4 });
    QCOMPARE(tips.takeFirst(), QVariantList { "lastPage" });
    QCOMPARE(recovers.size(), 4);

    // While a stopped exercise waits for the work, nothing can be pressed.
    QTRY_VERIFY(bar->property("buttonsEnabled").toBool());
    bar->setProperty("waitingForWork", true);
    // Checked with no wait: the flag takes effect at once.
    QCOMPARE(bar->property("buttonsEnabled").toBool(), false);
    QCOMPARE(g_warnings, QStringList());
}

void TestQuestionViews::columnMenu()
{
    // Shown in a real window so the menu is sized and laid out; it signals sigLoadingSuccess only
    // after menuEntries is set, within five seconds.
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(document(QStringLiteral("CloudRoomMeun.qml"))));
    QObject *menu = view.rootObject();
    QVERIFY(menu);
    view.resize(800, 46);
    view.show();
    QSignalSpy loaded(menu, SIGNAL(sigLoadingSuccess()));
    QSignalSpy explained(menu, SIGNAL(sigExplainMode(QString, QString, QString, QString, int)));
    menu->setProperty("menuEntries",
        json(
            R"([{"itemId":"8001","itemName":"学习目标","itemType":0,"lessonId":"299915","planId":"7001","questionId":"r8001"},)"
            R"({"itemId":"8002","itemName":"课堂练习","itemType":1,"lessonId":"299915","planId":"7001","questionId":"9001"},)"
            R"({"itemId":"8003","itemName":"课后巩固","itemType":2,"lessonId":"299915","planId":"7001","questionId":"9008"}])"));
    QVERIFY(loaded.wait(5000));

    // The numeric pair (0, 5) selects the first entry. sigExplainMode carries itemId, lessonId,
    // planId, questionId and itemType from that entry: "8001", "299915", "7001", "r8001", 0.
    QMetaObject::invokeMethod(menu, "updateSelected", Q_ARG(QVariant, 0), Q_ARG(QVariant, 5));
    QCOMPARE(explained.takeFirst(), QVariantList({ "8001", "299915", "7001", "r8001", 0 }));
    // The string pair (planId, itemId) selects by id: "8003" is the third entry, so selectedIndex
    // becomes 2 and itemType 2 is reported.
    QMetaObject::invokeMethod(menu, "updateSelected", Q_ARG(QVariant, "7001"), Q_ARG(QVariant, "8003"));
    QCOMPARE(explained.takeFirst(), QVariantList({ "8003", "299915", "7001", "9008", 2 }));
    QCOMPARE(menu->property("selectedIndex").toInt(), 2);
    QCOMPARE(g_warnings, QStringList());
}

void TestQuestionViews::storedPictureIsReportedNotShown()
{
    std::unique_ptr<QObject> handler = create(QStringLiteral("ShowQuestionHandlerView.qml"));
    QVERIFY(handler);
    QSignalSpy shown(handler.get(), SIGNAL(sigShowCorrectPage(QString, int, int, int)));
    // When a baseImage is present, the expected report is its URL with 2, followed by the stored
    // width and height.
    const QVariant question = json(R"({"id":"9005","questionType":5,"content":"说一说",)"
                                   R"("baseImage":{"imageUrl":"http://127.0.0.1:9/q.png","width":800,"height":2400}})");
    // Handed in or not, a stored picture is shown as it is: never captured.
    for (const bool browse : { false, true }) {
        // The arguments are the question, its type, the browse (handed-in) status and a trailing
        // 0.
        QMetaObject::invokeMethod(handler.get(), "setCurrentBeShowedView", Q_ARG(QVariant, question),
            Q_ARG(QVariant, 5), Q_ARG(QVariant, browse), Q_ARG(QVariant, 0));
        QCOMPARE(shown.takeFirst(), QVariantList({ "http://127.0.0.1:9/q.png", 2, 800, 2400 }));
        // Exactly one report per call.
        QVERIFY(shown.isEmpty());
        for (const char *name : { "SingleChoiceQuestionView", "MultipleChoiceQuestionsView", "JudgmentQuestionView",
                 "CloudFillBlankView", "CloudMultipleChoice", "richTextView" })
            QVERIFY2(!handler->findChild<QObject *>(name)->property("visible").toBool(), name);
    }
    // A learning target with a picture too.
    const QVariant target
        = json(R"({"questionType":0,"baseImage":{"imageUrl":"http://127.0.0.1:9/t.png","width":1,"height":2}})");
    QMetaObject::invokeMethod(handler.get(), "setCurrentBeShowedView", Q_ARG(QVariant, target), Q_ARG(QVariant, 0),
        Q_ARG(QVariant, false), Q_ARG(QVariant, 0));
    QCOMPARE(shown.takeFirst(), QVariantList({ "http://127.0.0.1:9/t.png", 2, 1, 2 }));
    QCOMPARE(g_warnings, QStringList());
}

// One row per questionType, 0 to 5, paired with the objectName of the child view that must become
// the only visible one.
void TestQuestionViews::questionGoesToItsView_data()
{
    QTest::addColumn<QByteArray>("question");
    QTest::addColumn<QString>("view");
    QTest::newRow("learning target") << QByteArray(R"({"questionType":0,"content":"<p>认识几分之一</p>"})")
                                     << "richTextView";
    QTest::newRow("single choice") << QByteArray(kSingleChoice) << "SingleChoiceQuestionView";
    QTest::newRow("multiple choice") << QByteArray(R"({"id":"2","questionType":2,"questionItems":[{"content":"a"}]})")
                                     << "MultipleChoiceQuestionsView";
    QTest::newRow("true or false") << QByteArray(R"({"id":"3","questionType":3,"content":"对吗"})")
                                   << "JudgmentQuestionView";
    QTest::newRow("fill in") << QByteArray(R"({"id":"4","questionType":4,"content":"填空"})") << "CloudFillBlankView";
    QTest::newRow("short answer") << QByteArray(R"({"id":"5","questionType":5,"content":"简答"})")
                                  << "CloudMultipleChoice";
}

void TestQuestionViews::questionGoesToItsView()
{
    QFETCH(QByteArray, question);
    QFETCH(QString, view);
    std::unique_ptr<QObject> handler = create(QStringLiteral("ShowQuestionHandlerView.qml"));
    QVERIFY(handler);
    QSignalSpy shown(handler.get(), SIGNAL(sigShowCorrectPage(QString, int, int, int)));
    // The row holds bytes because the question is parsed here; questionType is then read from the
    // parsed map and passed as the second argument.
    const QVariant data = QJsonDocument::fromJson(question).toVariant();
    QMetaObject::invokeMethod(handler.get(), "setCurrentBeShowedView", Q_ARG(QVariant, data),
        Q_ARG(QVariant, data.toMap().value("questionType")), Q_ARG(QVariant, false), Q_ARG(QVariant, 0));
    // A live view with no stored picture is reported with an empty path, 5, and zero size.
    QCOMPARE(shown.takeFirst(), QVariantList({ "", 5, 0, 0 }));
    for (const char *name : { "SingleChoiceQuestionView", "MultipleChoiceQuestionsView", "JudgmentQuestionView",
             "CloudFillBlankView", "CloudMultipleChoice", "richTextView" })
        QCOMPARE(handler->findChild<QObject *>(name)->property("visible").toBool(), view == QLatin1String(name));
    QCOMPARE(handler->property("currentView").toString(), view);
    // Answering: the analysis stays closed.
    if (QObject *section = handler->findChild<QObject *>(view)->findChild<QObject *>("answerSection"))
        QCOMPARE(section->property("visible").toBool(), false);

    // The room's blank page hides every view.
    QMetaObject::invokeMethod(handler.get(), "displayerBlankPage");
    QCOMPARE(handler->findChild<QObject *>(view)->property("visible").toBool(), false);
    QCOMPARE(g_warnings, QStringList());
}

// Handed in (browse status true), a single choice opens in checking mode
// with the student's answer selected, and is captured whole into a picture.
void TestQuestionViews::handedInQuestionIsCaptured()
{
    QTemporaryDir folder;
    QQuickView window;
    // The root follows the window, so the handler is 640 wide and the picture width is expected to
    // match.
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setSource(QUrl::fromLocalFile(document(QStringLiteral("ShowQuestionHandlerView.qml"))));
    QQuickItem *handler = window.rootObject();
    QVERIFY(handler);
    window.resize(640, 300);
    window.show();
    // The scene must be rendered before a capture can grab it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QTemporaryDir removes the folder and the picture when the test returns.
    handler->setProperty("captureFolder", folder.path());
    QSignalSpy shown(handler, SIGNAL(sigShowCorrectPage(QString, int, int, int)));

    QMetaObject::invokeMethod(handler, "setCurrentBeShowedView", Q_ARG(QVariant, json(kSingleChoice)),
        Q_ARG(QVariant, 1), Q_ARG(QVariant, true), Q_ARG(QVariant, 0));
    // The capture finishes asynchronously; up to ten seconds are allowed before the report
    // arrives.
    QVERIFY(shown.wait(10000));
    const QVariantList report = shown.takeFirst();
    QCOMPARE(report.at(1).toInt(), 1);
    const QString path = report.at(0).toString();
    QVERIFY2(path.startsWith(folder.path() + QStringLiteral("/question_9001_")), qPrintable(path));
    // The picture is read back from disk, so its size checks the saved file and not only the
    // reported numbers.
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.width(), report.at(2).toInt());
    QCOMPARE(picture.height(), report.at(3).toInt());
    // The whole question, analysis included, even where it runs below the view.
    QCOMPARE(picture.width(), 640);
    // Taller than the 300-pixel window, so content below the visible area has been included.
    QVERIFY2(picture.height() > 300, qPrintable(QString::number(picture.height())));

    QQuickItem *view = findItem(handler, QStringLiteral("SingleChoiceQuestionView"));
    QVERIFY(view->isVisible());
    // With browse status true, viewMode is expected to be 2.
    QCOMPARE(view->property("viewMode").toInt(), 2);
    QCOMPARE(findItem(view, QStringLiteral("option0"))->property("picked").toBool(), false);
    QCOMPARE(findItem(view, QStringLiteral("option1"))->property("picked").toBool(), true);
    QCOMPARE(findItem(view, QStringLiteral("option0"))->property("correct").toBool(), true);
    QCOMPARE(findItem(view, QStringLiteral("answerSection"))->property("visible").toBool(), true);
    // A wrong choice scores nothing.
    QCOMPARE(findItem(view, QStringLiteral("scoreText"))->property("text").toString(), QStringLiteral("得分：0分"));
    QCOMPARE(g_warnings, QStringList());
}

// setQuestion takes the question, the list of right answers and the child questions; the panel
// opens on child 0, showing answers[0] and that child's knowledge names.
void TestQuestionViews::answerAnalysisOfChildQuestions()
{
    std::unique_ptr<QObject> panel = create(QStringLiteral("KnowledgesView.qml"));
    QVERIFY(panel);
    QSignalSpy opened(panel.get(), SIGNAL(sigOpenAnserParsing(QString, QString)));
    const QVariant composite = json(R"({"id":"9006","questionType":6,"childQuestionInfo":[)"
                                    R"({"id":"9106","questionType":1,"answer":["B"],"analyse":"看图",)"
                                    R"("knowledges":[{"konwledgeName":"几分之一"}]},)"
                                    R"({"id":"9107","questionType":5,"answer":["见图"],"reply":"画一画"}]})");
    const QVariant answers = json(R"(["B","见图"])");
    QMetaObject::invokeMethod(panel.get(), "setQuestion", Q_ARG(QVariant, composite), Q_ARG(QVariant, answers),
        Q_ARG(QVariant, composite.toMap().value("childQuestionInfo")));
    QObject *answer = panel->findChild<QObject *>("analysisAnswer");
    QObject *knowledges = panel->findChild<QObject *>("analysisKnowledges");
    QCOMPARE(answer->property("text").toString(), QStringLiteral("B"));
    QCOMPARE(knowledges->property("text").toString(), QStringLiteral("几分之一"));

    // Choosing a child emits the parent id and the child id, then shows answers[1] and the child's
    // reply inside the analysis text.
    QMetaObject::invokeMethod(panel.get(), "chooseChild", Q_ARG(QVariant, 1));
    QCOMPARE(opened.takeFirst(), QVariantList({ "9006", "9107" }));
    QCOMPARE(answer->property("text").toString(), QStringLiteral("见图"));
    QVERIFY(panel->findChild<QObject *>("analysisText")->property("text").toString().contains("画一画"));

    // The room names a child; one of another question is not ours.
    QMetaObject::invokeMethod(panel.get(), "updateCheckQuestion", Q_ARG(QVariant, "9006"), Q_ARG(QVariant, "9106"));
    QCOMPARE(panel->property("childIndex").toInt(), 0);
    // Parent id 9001 does not match the loaded 9006, so childIndex stays at 0.
    QMetaObject::invokeMethod(panel.get(), "updateCheckQuestion", Q_ARG(QVariant, "9001"), Q_ARG(QVariant, "9107"));
    QCOMPARE(panel->property("childIndex").toInt(), 0);
    QVERIFY(opened.isEmpty());

    // A plain question: its answers, no child buttons.
    const QVariant plainAnswers = json(R"(["A"])");
    QMetaObject::invokeMethod(panel.get(), "setQuestion", Q_ARG(QVariant, json(kSingleChoice)),
        Q_ARG(QVariant, plainAnswers), Q_ARG(QVariant, json("[]")));
    QCOMPARE(answer->property("text").toString(), QStringLiteral("A"));
    QCOMPARE(panel->findChild<QObject *>("childButtons")->property("visible").toBool(), false);
    QCOMPARE(g_warnings, QStringList());
}

void TestQuestionViews::compositeMovesPastItsChildren()
{
    std::unique_ptr<QObject> view = create(QStringLiteral("CloudCompositeTopicView.qml"));
    QVERIFY(view);
    QSignalSpy pages(view.get(), SIGNAL(sigPage(QString)));
    const QVariant composite
        = json(R"({"id":"9006","questionType":6,"content":"看图","childQuestionInfo":[)"
               R"({"id":"9106","questionType":1,"questionItems":[{"content":"a"}]},{"id":"9107","questionType":5}]})");
    // The panel starts on child 0 whatever the second argument is.
    QMetaObject::invokeMethod(view.get(), "setQuestionInfo", Q_ARG(QVariant, composite), Q_ARG(QVariant, 1));
    QCOMPARE(view->property("childIndex").toInt(), 0);
    // pre on the first child cannot move within the composite, so sigPage("pre") is passed
    // outward.
    QMetaObject::invokeMethod(view.get(), "step", Q_ARG(QVariant, "pre"));
    QCOMPARE(pages.takeFirst(), QVariantList { "pre" });
    // next between children moves childIndex and emits nothing.
    QMetaObject::invokeMethod(view.get(), "step", Q_ARG(QVariant, "next"));
    QCOMPARE(view->property("childIndex").toInt(), 1);
    QVERIFY(pages.isEmpty());
    QObject *child = view->findChild<QObject *>("childLoader")->property("item").value<QObject *>();
    QVERIFY(child);
    // The loader holds a view for the second child, whose questionType is 5.
    QCOMPARE(child->property("questionKind").toInt(), 5);
    // next on the last child leaves the composite and is passed outward as sigPage("next").
    QMetaObject::invokeMethod(view.get(), "step", Q_ARG(QVariant, "next"));
    QCOMPARE(pages.takeFirst(), QVariantList { "next" });
    QCOMPARE(g_warnings, QStringList());
}

QTEST_MAIN(TestQuestionViews)
#include "tst_questionviews.moc"
