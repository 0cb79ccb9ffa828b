// The lesson row rules of the pages, called with an injected "now".
#include <testenv.h>

#include <QFile>
#include <QJSEngine>
#include <QtTest>

// Loads LessonRules.js into a bare QJSEngine once and calls its global functions with fixed dates
// as "now", so each rule can be pinned at exact second boundaries without waiting on a clock.
class TestLessonRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listRowAroundTen_data();
    void listRowAroundTen();
    void listRowOtherRules_data();
    void listRowOtherRules();
    void countdown_data();
    void countdown();
    void scheduleRow_data();
    void scheduleRow();
    void leave_data();
    void leave();
    void listQuery();
    void windowTexts();
    void environmentDialog_data();
    void environmentDialog();
    void unreadReminders_data();
    void unreadReminders();

private:
    QJSValue call(const char *function, const QJSValueList &args);
    QJSValue date(const QString &text); // "yyyy-MM-dd HH:mm:ss", local
    QJSValue object(const char *json);

    // The one engine shared by every slot; the script's functions exist on its global object only
    // after initTestCase has evaluated the file, so all other slots depend on that running first.
    QJSEngine m_engine;
};

void TestLessonRules::initTestCase()
{
    // The script is read from the source tree through TestEnv::sourceDir, not from a built
    // resource.
    QFile file(TestEnv::sourceDir() + "/client/ui/js/LessonRules.js");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString source = QString::fromUtf8(file.readAll());
    // The directive means something only to the QML importer; as plain script text it would not
    // parse. With it removed, the top-level functions become properties of the global object,
    // which is where call() looks them up.
    source.replace(".pragma library", "");
    // Passing the file name makes any error the engine reports point at LessonRules.js.
    const QJSValue result = m_engine.evaluate(source, file.fileName());
    // An evaluation error stops the whole test case with the engine's message; without this check
    // every later call would fail only as an error value.
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
}

QJSValue TestLessonRules::call(const char *function, const QJSValueList &args)
{
    // The function is looked up by name on the global object on every call. A thrown script error
    // is only logged with the function name, so the comparison in the calling slot still reports
    // which expectation it broke.
    const QJSValue value = m_engine.globalObject().property(function).call(args);
    if (value.isError())
        qWarning() << function << value.toString();
    return value;
}

QJSValue TestLessonRules::date(const QString &text)
{
    // Dates come from the script's own parseTime, so the test and the rules share one reading of
    // the local "yyyy-MM-dd HH:mm:ss" text instead of JavaScript dates built in C++.
    return call("parseTime", { text });
}

QJSValue TestLessonRules::object(const char *json)
{
    // The parentheses make the engine read a leading brace as an object literal; evaluated bare,
    // "{...}" would be taken as a block statement and would not yield the object.
    return m_engine.evaluate(QStringLiteral("(%1)").arg(json));
}

// The rows pin both edges of the list row's window for a lesson from 10:00 to 11:00. At 09:30:00
// the row is still disabled and one second later it is enabled. It stays enabled at 11:59:59,
// within an hour of the end, and is disabled at 12:00:01.
void TestLessonRules::listRowAroundTen_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("09:29:59") << "09:29:59" << false;
    QTest::newRow("09:30:00") << "09:30:00" << false;
    QTest::newRow("09:30:01") << "09:30:01" << true;
    QTest::newRow("10:30:00") << "10:30:00" << true;
    QTest::newRow("10:30:01, still in the lesson") << "10:30:01" << true;
    QTest::newRow("11:59:59, within an hour after") << "11:59:59" << true;
    QTest::newRow("12:00:01, long over") << "12:00:01" << false;
}

void TestLessonRules::listRowAroundTen()
{
    QFETCH(QString, now);
    QFETCH(bool, enabled);
    // A one-hour lesson today at 10:00 that has not started.
    const QJSValue row = object(R"({"startTime":"2026-12-12 10:00:00","lessonSecondCount":3600,"lessonStatus":0,
                                    "remaining":100,"afterSecond":1800,"subjectName":"数学","hasRecord":0})");
    // The time of day is joined to the lesson's own date, so every row is read as the same day as
    // the lesson.
    const QJSValue state = call("listRowEnabled", { row, date("2026-12-12 " + now) });
    QCOMPARE(state.property("enabled").toBool(), enabled);
}

// Each row gives a raw list row and a "now", and expects both the enabled flag and the hasRecord
// that listRowEnabled returns. Status 2 disables a row even mid-lesson. A demo-subject row is
// enabled days ahead, while an ended one without a record is not. A row with no "remaining" is
// never enabled. The row for another day returns hasRecord 0 even though it carries 1.
void TestLessonRules::listRowOtherRules_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("hasRecord");
    QTest::newRow("leave taken")
        << R"({"startTime":"2026-12-12 10:00:00","lessonSecondCount":3600,"lessonStatus":2,"remaining":1})"
        << "2026-12-12 10:10:00" << false << 0;
    // 86340 seconds is 86400 minus 60, a lesson from 00:00 to 23:59, so 20:00 falls inside it.
    QTest::newRow("all-day lesson")
        << R"({"startTime":"2026-12-12 00:00:00","lessonSecondCount":86340,"lessonStatus":0,"remaining":1})"
        << "2026-12-12 20:00:00" << true << 0;
    QTest::newRow("demo lesson any time")
        << R"({"startTime":"2026-12-20 10:00:00","lessonSecondCount":3600,"lessonStatus":0,"subjectName":"演示","remaining":1})"
        << "2026-12-12 08:00:00" << true << 0;
    QTest::newRow("ended demo lesson")
        << R"({"startTime":"2026-12-10 10:00:00","lessonSecondCount":3600,"lessonStatus":1,"subjectName":"演示","remaining":-1,"hasRecord":0})"
        << "2026-12-12 08:00:00" << false << 0;
    QTest::newRow("ended, recorded")
        << R"({"startTime":"2026-12-10 10:00:00","lessonSecondCount":3600,"lessonStatus":1,"remaining":-1,"hasRecord":1})"
        << "2026-12-12 08:00:00" << true << 1;
    QTest::newRow("future, another day")
        << R"({"startTime":"2026-12-13 10:00:00","lessonSecondCount":3600,"lessonStatus":0,"remaining":1,"hasRecord":1})"
        << "2026-12-12 10:00:00" << false << 0;
    QTest::newRow("no remaining: nothing computed")
        << R"({"startTime":"2026-12-12 10:00:00","lessonSecondCount":3600,"lessonStatus":0})"
        << "2026-12-12 10:00:00" << false << 0;
    // The lesson starts the day before "now", and 00:10 lies forty minutes into it, so the rule
    // must compare full timestamps rather than calendar days.
    QTest::newRow("crossing midnight, after start")
        << R"({"startTime":"2026-12-11 23:30:00","lessonSecondCount":3600,"lessonStatus":0,"remaining":-1})"
        << "2026-12-12 00:10:00" << true << 0;
}

// hasRecord is read with toInt, which also gives 0 for an undefined property, so rows that expect
// 0 do not tell an absent field from a zero.
void TestLessonRules::listRowOtherRules()
{
    QFETCH(QString, row);
    QFETCH(QString, now);
    QFETCH(bool, enabled);
    QFETCH(int, hasRecord);
    const QJSValue state = call("listRowEnabled", { object(row.toUtf8()), date(now) });
    QCOMPARE(state.property("enabled").toBool(), enabled);
    QCOMPARE(state.property("hasRecord").toInt(), hasRecord);
}

// countdown turns the seconds left into two text lines. Below a day it uses a clock form: 3661 is
// 1 h 1 min 1 s, giving "01时01分01秒", and 86399 still shows "23时59分59秒". From 86400 only whole days
// show, so 2 × 86400 + 5 drops the five seconds and gives "2天". Negative seconds switch to a
// status message. Statuses 2, 3 and 4 give their own text even with 10 seconds to go. Status 4
// quotes courseHours as given, and both leave statuses show 0 whatever courseHours holds.
void TestLessonRules::countdown_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3661 s") << R"({"lessonStatus":0})" << 3661 << "距上课时间|01时01分01秒";
    QTest::newRow("86399 s") << R"({"lessonStatus":0})" << 86399 << "距上课时间|23时59分59秒";
    QTest::newRow("86400 s") << R"({"lessonStatus":0})" << 86400 << "距上课时间|1天";
    QTest::newRow("two days") << R"({"lessonStatus":0})" << 2 * 86400 + 5 << "距上课时间|2天";
    QTest::newRow("started") << R"({"lessonStatus":0})" << -5 << "请在授课完成|后结束课程";
    QTest::newRow("done") << R"({"lessonStatus":1})" << -5 << "此课程|已完成";
    QTest::newRow("absent") << R"({"lessonStatus":4,"courseHours":"1.5"})" << 10 << "旷课|扣除1.5课时";
    QTest::newRow("leave, charged") << R"({"lessonStatus":3})" << 10 << "请假|扣除0课时";
    QTest::newRow("leave, free") << R"({"lessonStatus":2,"courseHours":"2"})" << 10 << "请假|扣除0课时";
}

void TestLessonRules::countdown()
{
    QFETCH(QString, row);
    QFETCH(int, remaining);
    QFETCH(QString, expected);
    const QJSValue lines = call("countdown", { object(row.toUtf8()), remaining });
    // The two lines are joined with "|" so one comparison checks both, and a failure message shows
    // them together.
    QCOMPARE(lines.property(0).toString() + "|" + lines.property(1).toString(), expected);
}

// QString::arg replaces the lowest-numbered marker still left, so the chained calls fill
// lessonStatus, hasRecord and subjectName in that order. For 10:00 to 11:00 with beforeSecond
// -1800 and afterSecond 600, the button window runs from 09:30:00 to 11:10:00 with both ends
// included. In listRowEnabled, by contrast, 09:30:00 itself is still disabled. Before the window
// the clock runs while the button is off; after it, both stop.
void TestLessonRules::scheduleRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("picture");
    const QString lesson
        = R"({"lessonType":10,"lessonStatus":%1,"startTime":"2026-12-12 10:00","endTime":"2026-12-12 11:00",
                              "beforeSecond":-1800,"afterSecond":600,"hasRecord":%2,"subjectName":"%3"})";
    QTest::newRow("before the window") << lesson.arg(0).arg(0).arg("数学") << "2026-12-12 09:29:59" << false << true
                                       << "进入教室"
                                       << "notStarted";
    QTest::newRow("window opens") << lesson.arg(0).arg(0).arg("数学") << "2026-12-12 09:30:00" << true << true
                                  << "进入教室"
                                  << "inProgress";
    QTest::newRow("window closes") << lesson.arg(0).arg(0).arg("数学") << "2026-12-12 11:10:00" << true << true
                                   << "进入教室"
                                   << "inProgress";
    QTest::newRow("after the window") << lesson.arg(0).arg(0).arg("数学") << "2026-12-12 11:10:01" << false << false
                                      << "进入教室"
                                      << "closed";
    // A demo subject turns the button on at 06:00, long before the window, but the clock does not
    // run for it.
    QTest::newRow("demo") << lesson.arg(0).arg(0).arg("演示") << "2026-12-12 06:00:00" << true << false << "进入教室"
                          << "inProgress";
    QTest::newRow("ended, recorded") << lesson.arg(1).arg(1).arg("数学") << "2026-12-12 12:00:00" << true << false
                                     << "查看录播"
                                     << "ended";
    // Once the lesson has ended, hasRecord alone decides whether the button is on and which text
    // it shows.
    QTest::newRow("ended, not yet recorded")
        << lesson.arg(1).arg(0).arg("数学") << "2026-12-12 12:00:00" << false << false << "录播生成中"
        << "ended";
    // The absent status disables the button even in the middle of the lesson.
    QTest::newRow("absent") << lesson.arg(4).arg(0).arg("数学") << "2026-12-12 10:30:00" << false << false << "进入教室"
                            << "absent";
    // lessonType 12 rows carry no before or after seconds. At the same 10:30 the button follows
    // lessonStatus, off for 11 and on for 12, and shows its own text.
    QTest::newRow("study room waiting")
        << R"({"lessonType":12,"lessonStatus":11,"startTime":"2026-12-12 10:00","endTime":"2026-12-12 11:00","hasRecord":0})"
        << "2026-12-12 10:30:00" << false << false << "进入自习室"
        << "notStarted";
    QTest::newRow("study room open")
        << R"({"lessonType":12,"lessonStatus":12,"startTime":"2026-12-12 10:00","endTime":"2026-12-12 11:00","hasRecord":0})"
        << "2026-12-12 10:30:00" << true << true << "进入自习室"
        << "inProgress";
    // 23:30 to 00:30 as the day shaping gives it: the end on the next day.
    const QString late
        = R"({"lessonType":10,"lessonStatus":0,"startTime":"2026-12-11 23:30","endTime":"2026-12-12 00:30",
                            "beforeSecond":-1800,"afterSecond":600,"hasRecord":0,"subjectName":"数学"})";
    // With the same offsets the window runs from 23:00:00 on the 11th to 00:40:00 on the 12th. The
    // rows probe one second before it, both sides of midnight, and one second after it.
    QTest::newRow("midnight lesson, 22:59:59") << late << "2026-12-11 22:59:59" << false << true << "进入教室"
                                               << "notStarted";
    QTest::newRow("midnight lesson, 23:00") << late << "2026-12-11 23:00:00" << true << true << "进入教室"
                                            << "inProgress";
    QTest::newRow("midnight lesson, 23:59") << late << "2026-12-11 23:59:00" << true << true << "进入教室"
                                            << "inProgress";
    QTest::newRow("midnight lesson, 00:10") << late << "2026-12-12 00:10:00" << true << true << "进入教室"
                                            << "inProgress";
    QTest::newRow("midnight lesson, 00:40:01") << late << "2026-12-12 00:40:01" << false << false << "进入教室"
                                               << "closed";
}

// scheduleRow returns one state object, and all four of its fields are checked for every row, so a
// rule change that shifts another field is caught.
void TestLessonRules::scheduleRow()
{
    QFETCH(QString, row);
    QFETCH(QString, now);
    QFETCH(bool, enabled);
    QFETCH(bool, clock);
    QFETCH(QString, button);
    QFETCH(QString, picture);
    const QJSValue state = call("scheduleRow", { object(row.toUtf8()), date(now) });
    QCOMPARE(state.property("buttonEnabled").toBool(), enabled);
    QCOMPARE(state.property("clockRuns").toBool(), clock);
    QCOMPARE(state.property("buttonText").toString(), button);
    QCOMPARE(state.property("picture").toString(), picture);
}

// leaveStep decides by remainCountHour when the lesson is within 24 hours and by remainCountYear
// when it is further off. At 3600 seconds, an hourly count of 1 gives "confirm" with a text naming
// that count, and 0 gives "usedUp" although three yearly leaves remain. Three days ahead only the
// yearly count matters. An empty answer counts as used up. An empty text means the row checks the
// step only.
void TestLessonRules::leave_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("within 24 h, free leaves left")
        << R"({"remainCountYear":3,"remainCountHour":1})" << 3600 << "confirm"
        << "您的免费请假次数还剩下1次，是否继续请假？";
    QTest::newRow("within 24 h, none left") << R"({"remainCountYear":3,"remainCountHour":0})" << 3600 << "usedUp"
                                            << "";
    QTest::newRow("days ahead, yearly left") << R"({"remainCountYear":1,"remainCountHour":0})" << 3 * 86400 << "confirm"
                                             << "您正在执行请假操作，请假成功之后将无法撤销请假，确定还要请假吗？";
    QTest::newRow("days ahead, yearly used up")
        << R"({"remainCountYear":0,"remainCountHour":2})" << 3 * 86400 << "usedUp"
        << "";
    QTest::newRow("no counts answer") << R"({})" << 3600 << "usedUp"
                                      << "";
}

// leaveStep gets the counts and the countdown lines, not the seconds, so the 24-hour split has to
// come from the lines: 3600 seconds gives the clock form and 3 × 86400 the "3天" form.
void TestLessonRules::leave()
{
    QFETCH(QString, counts);
    QFETCH(int, remaining);
    QFETCH(QString, step);
    QFETCH(QString, text);
    const QJSValue row = object(R"({"lessonType":10,"lessonStatus":0,"startTime":"2026-12-20 10:00:00"})");
    const QJSValue lines = call("countdown", { row, remaining });
    // A lesson that has not started and is eight days away may ask for leave; the rest of the slot
    // rests on this.
    QVERIFY(call("canAskForLeave", { row, lines, date("2026-12-12 08:00:00") }).toBool());
    const QJSValue state = call("leaveStep", { object(counts.toUtf8()), lines });
    QCOMPARE(state.property("step").toString(), step);
    if (!text.isEmpty())
        QCOMPARE(call("leaveConfirmText", { state }).toString(), text);

    // Lessons on leave, started or of another kind get no leave button.
    QVERIFY(!call("canAskForLeave",
        { object(R"({"lessonType":10,"lessonStatus":2,"startTime":"2026-12-20 10:00:00"})"), lines,
            date("2026-12-12 08:00:00") })
                 .toBool());
    QVERIFY(!call("canAskForLeave",
        { object(R"({"lessonType":2,"lessonStatus":0,"startTime":"2026-12-20 10:00:00"})"), lines,
            date("2026-12-12 08:00:00") })
                 .toBool());
    // The lines still describe a lesson ahead, yet one second after the start the answer is no, so
    // canAskForLeave compares now with startTime itself.
    QVERIFY(!call("canAskForLeave", { row, lines, date("2026-12-20 10:00:01") }).toBool());
    // The reason counter shows "/50": fifty characters stay, more are cut to the first 49.
    QCOMPARE(call("cutReason", { QString(50, 'x') }).toString().size(), 50);
    QCOMPARE(call("cutReason", { QString(51, 'x') }).toString(), QString(49, 'x'));
    // 48 x's followed by "yz!" make 51 characters. The result keeps the first 49 in order, so the
    // cut drops "z!" from the end.
    QCOMPARE(call("cutReason", { QString(48, 'x') + "yz" + "!" }).toString(), QString(48, 'x') + "y");
}

void TestLessonRules::listQuery()
{
    // Tab 3 becomes status filter "2", and a second argument of 0 still yields pageIndex 1 with a
    // page size of 10.
    const QJSValue q = call("listQuery", { "", 0, "数学", "2026/12/12", "", "TODAY", 3 });
    QCOMPARE(q.property("pageIndex").toInt(), 1);
    QCOMPARE(q.property("pageSize").toInt(), 10);
    QCOMPARE(q.property("queryStatus").toString(), QStringLiteral("2"));
    QCOMPARE(q.property("queryPeriod").toString(), QStringLiteral("TODAY"));
    // Maps each tab index to its status filter; the first and the last tab both send an empty
    // filter.
    const char *statuses[] = { "", "0", "4", "2", "1", "" };
    for (int i = 0; i < 6; ++i)
        QCOMPARE(call("listQuery", { "", 2, "", "", "", "ALL", i }).property("queryStatus").toString(),
            QString(statuses[i]));
}

// The four network levels map to fixed labels. Progress is a whole percent that is cut, not
// rounded: 199 of 200 is 99.5 % and shows "99%".
void TestLessonRules::windowTexts()
{
    QCOMPARE(call("networkText", { 0 }).toString(), QStringLiteral("无网络"));
    QCOMPARE(call("networkText", { 1 }).toString(), QStringLiteral("很差"));
    QCOMPARE(call("networkText", { 2 }).toString(), QStringLiteral("一般"));
    QCOMPARE(call("networkText", { 3 }).toString(), QStringLiteral("良好"));
    QCOMPARE(call("progressText", { 50, 200 }).toString(), QStringLiteral("25%"));
    QCOMPARE(call("progressText", { 199, 200 }).toString(), QStringLiteral("99%"));
    QCOMPARE(call("progressText", { 200, 200 }).toString(), QStringLiteral("100%"));
    QCOMPARE(call("progressText", { 50, -1 }).toString(), QString()); // unknown total: no number
    // A zero total also gives no text, so no division by zero reaches the page.
    QCOMPARE(call("progressText", { 0, 0 }).toString(), QString());
}

// unreadCount reads a reminder answer in two ways. For a page of all reminders it counts the
// entries with remindStatus 0, here 2 of 3, and ignores total 14. For new ones it returns total,
// 5, though the list holds one entry. An answer without data gives -1 in both modes.
void TestLessonRules::unreadReminders_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<int>("count");
    const QString page = R"({"total":14,"remindList":[{"remindStatus":0},{"remindStatus":1},{"remindStatus":0}]})";
    QTest::newRow("page of all: the unread ones, not the total") << page << false << 2;
    QTest::newRow("new ones: the total") << R"({"total":5,"remindList":[{"remindStatus":0}]})" << true << 5;
    QTest::newRow("failed answer") << "{}" << false << -1;
    QTest::newRow("failed poll") << "{}" << true << -1;
}

void TestLessonRules::unreadReminders()
{
    QFETCH(QString, answer);
    QFETCH(bool, newOnly);
    QFETCH(int, count);
    QCOMPARE(call("unreadCount", { object(answer.toUtf8()), newOnly }).toInt(), count);
}

// environmentSelection maps the stored debug stage to a dialog row and a custom text, and
// environmentChoice maps those back to the type and stage that are sent. "api", "test" and an
// empty stage all land on row 0, which sends type 1 with "test-api". "dev" is row 3 with type 0. A
// stage not in the list, here "sit01", gets row -1 and travels in the custom text, so it is sent
// back unchanged with type 0.
void TestLessonRules::environmentDialog_data()
{
    QTest::addColumn<QString>("debugStage");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("sent");
    QTest::newRow("production") << "api" << 0 << ""
                                << "1,test-api";
    QTest::newRow("public test") << "test" << 0 << ""
                                 << "1,test-api";
    QTest::newRow("nothing yet") << "" << 0 << ""
                                 << "1,test-api";
    QTest::newRow("dev") << "dev" << 3 << ""
                         << "0,dev";
    QTest::newRow("sit01") << "sit01" << -1 << "sit01"
                           << "0,sit01";
}

void TestLessonRules::environmentDialog()
{
    QFETCH(QString, debugStage);
    QFETCH(int, row);
    QFETCH(QString, custom);
    QFETCH(QString, sent);
    // The selection feeds straight into the choice, so each row checks the round trip from a
    // stored stage to what would be sent.
    const QJSValue selection = call("environmentSelection", { debugStage });
    QCOMPARE(selection.property("row").toInt(), row);
    QCOMPARE(selection.property("custom").toString(), custom);
    const QJSValue choice = call("environmentChoice", { row, custom });
    QCOMPARE(choice.property("type").toString() + "," + choice.property("stage").toString(), sent);
}

// The rules need only a QJSEngine, so the test runs under a core application without a GUI.
QTEST_GUILESS_MAIN(TestLessonRules)
#include "tst_lessonrules.moc"
