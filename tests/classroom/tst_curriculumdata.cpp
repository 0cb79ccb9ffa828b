/*
 * Qt Test suite for CurriculumData, which answers questions about a lesson from a StudentData
 * record and a TemporaryParameter room record. Most tests fill both records with fill(), wrap them
 * in a CurriculumData, and compare its answers through direct calls, the meta-object
 * (invokeMethod, property, setProperty), a signal spy, a settings file and a QML component.
 * Changes made to the room record after construction show up in later answers, so the object reads
 * the records on each call rather than copying them. uiType fills the instance() singletons
 * instead, since the object created in QML is built with its default constructor.
 */
#include <curriculumdata.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <testenv.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QtTest>

#include <memory>

// Lets QList<Student> serve as a QTest data column in roster_data.
Q_DECLARE_METATYPE(Student)

namespace {

Student student(const QString &id, const QString &type, const QString &name)
{
    Student s;
    s.m_userId = id;
    s.m_type = type;
    s.m_realName = name;
    s.m_headPicture = QStringLiteral("http://127.0.0.1/%1.png").arg(id);
    return s;
}

// A lesson of teacher 900 with students 11 and 13 of type "A" and the
// listener 12; 11 and the teacher are in the room; the teacher's camera and
// the listener's camera and microphone are off; the teacher and the listener
// may draw.
void fill(StudentData &d, TemporaryParameter &room)
{
    d.m_teacher.m_userId = QStringLiteral("900");
    d.m_teacher.m_realName = QStringLiteral("王老师");
    d.m_teacher.m_headPicture = QStringLiteral("http://127.0.0.1/t.png");
    d.m_selfStudent.m_userId = QStringLiteral("900");
    d.m_selfStudent.m_type = QStringLiteral("TEA");
    d.m_studentList = { student("11", "A", "小明"), student("12", "B", "小红"), student("13", "A", "小刚") };
    d.m_onlineUserIds = { QStringLiteral("11"), QStringLiteral("900") };
    // Each pair holds the camera first and the microphone second, and "0" means off. The teacher's
    // pair is ("0", "1"), so the lookups rows expect camera "0" and phone "1" for "900".
    d.m_cameraMicrophone.insert(QStringLiteral("900"), qMakePair(QStringLiteral("0"), QStringLiteral("1")));
    d.m_cameraMicrophone.insert(QStringLiteral("12"), qMakePair(QStringLiteral("0"), QStringLiteral("0")));
    // Student 13 gets no brush entry at all; lookups expects "0" for it, the same as for an
    // unknown id.
    room.m_brushPermissions.insert(QStringLiteral("900"), QStringLiteral("1"));
    room.m_brushPermissions.insert(QStringLiteral("12"), QStringLiteral("1"));
    room.m_brushPermissions.insert(QStringLiteral("11"), QStringLiteral("0"));
}

} // namespace

class TestCurriculumData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lookups_data();
    void lookups();
    void lookupsLeaveTheRecordsAlone();
    void roster_data();
    void roster();
    void requestNames();
    void userInfo_data();
    void userInfo();
    void storedRoutes();
    void uiType();
};

void TestCurriculumData::initTestCase()
{
    // From here on QStandardPaths answers with test-mode locations, so any path built on it during
    // this run stays out of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCurriculumData::lookups_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("expected");

    // CurriculumData must expose these names as invokable methods taking and returning a QString,
    // spelled exactly as written here ("getUserCamcera" included). A name that does not match
    // fails the QVERIFY in lookups.
    const QStringList methods { "getUserName", "getUserUrl", "getUserType", "justUserOnline", "isTeacher",
        "getUserCamcera", "getUserPhone", "getUserIdBrushPermissions" };
    // One column per method: the teacher's id, the seat "0", a regular
    // student, the listener, an unknown id and the empty id.
    struct Row
    {
        const char *who;
        const char *id;
        QStringList answers;
    };
    // Answers follow the order of methods, and answers.at(m) pairs with methods.at(m). Example:
    // the listener row at m = 3 (justUserOnline) expects "0" because "12" is not in the online
    // set. Ids with no media entry ("99", "") fall back to camera "1" and phone "1", and to brush
    // "0".
    const QList<Row> rows {
        { "teacher", "900", { "王老师", "http://127.0.0.1/t.png", "TEA", "1", "0", "0", "1", "1" } },
        // "0" is the room identity for names and media: an empty name, the
        // teacher's camera state.
        { "seat", "0", { "", "", "TEA", "1", "1", "0", "1", "1" } },
        { "student", "11", { "小明", "http://127.0.0.1/11.png", "A", "1", "0", "1", "1", "0" } },
        { "listener", "12", { "小红", "http://127.0.0.1/12.png", "B", "0", "0", "0", "0", "1" } },
        { "student not in the room", "13", { "小刚", "http://127.0.0.1/13.png", "A", "0", "0", "1", "1", "0" } },
        { "unknown", "99", { "", "", "", "0", "0", "1", "1", "0" } },
        { "empty", "", { "", "", "", "0", "0", "1", "1", "0" } },
    };
    for (const Row &row : rows) {
        for (int m = 0; m < methods.size(); ++m) {
            // Seven rows of eight methods give 56 test rows, each named after its row and method,
            // such as "listener getUserPhone".
            QTest::addRow("%s %s", row.who, qPrintable(methods.at(m)))
                << methods.at(m) << QString::fromLatin1(row.id) << row.answers.at(m);
        }
    }
}

void TestCurriculumData::lookups()
{
    QFETCH(QString, method);
    QFETCH(QString, userId);
    QFETCH(QString, expected);
    StudentData d;
    TemporaryParameter room;
    fill(d, room);
    CurriculumData c(&d, &room);
    QString answer;
    // The call is dispatched by name at run time. invokeMethod returns false when no method
    // matches the name and signature, and the QVERIFY turns that into a test failure instead of a
    // silent empty answer.
    QVERIFY(QMetaObject::invokeMethod(
        &c, method.toLatin1().constData(), Q_RETURN_ARG(QString, answer), Q_ARG(QString, userId)));
    QCOMPARE(answer, expected);
}

// Asking never grants, records or adds anything.
void TestCurriculumData::lookupsLeaveTheRecordsAlone()
{
    StudentData d;
    TemporaryParameter room;
    fill(d, room);
    CurriculumData c(&d, &room);
    // The ids cover the seat, the teacher, a student, the listener, an unknown id and the empty
    // id. The size checks that follow catch any lookup that stores a default for a key it did not
    // find.
    for (const QString &id : QStringList { "0", "900", "11", "12", "99", "" }) {
        c.getUserIdBrushPermissions(id);
        c.getUserCamcera(id);
        c.getUserPhone(id);
        c.justUserOnline(id);
        c.getUserInfo(id);
    }
    QCOMPARE(room.m_brushPermissions.size(), 3);
    QCOMPARE(d.m_cameraMicrophone.size(), 2);
    QCOMPARE(d.m_onlineUserIds.size(), 2);

    // With nothing received at all, the defaults.
    StudentData empty;
    TemporaryParameter emptyRoom;
    CurriculumData e(&empty, &emptyRoom);
    QCOMPARE(e.getUserCamcera("0"), QStringLiteral("1"));
    QCOMPARE(e.getUserPhone("0"), QStringLiteral("1"));
    QCOMPARE(e.justUserOnline("0"), QStringLiteral("1"));
    QCOMPARE(e.getUserIdBrushPermissions("0"), QStringLiteral("0"));
    QCOMPARE(e.getUserName(""), QString());
    QCOMPARE(e.getUserType(""), QString());
    QVERIFY(!e.justTeacherOnline()); // no teacher id: not "" in the online set
    QVERIFY(emptyRoom.m_brushPermissions.isEmpty());
}

void TestCurriculumData::roster_data()
{
    QTest::addColumn<QList<Student>>("students");
    QTest::addColumn<QStringList>("online");
    QTest::addColumn<QStringList>("allIds");
    QTest::addColumn<QString>("studentName");
    QTest::addColumn<bool>("aStudentOnline");

    // Two "A" students on either side of a "B", so the rows can tell the first "A" from the last.
    const QList<Student> aba { student("1", "A", "甲"), student("2", "B", "乙"), student("3", "A", "丙") };
    // Even an empty roster lists "0"; the student ids follow it in roster order.
    QTest::newRow("empty roster") << QList<Student>() << QStringList() << QStringList { "0" } << "" << false;
    QTest::newRow("two students") << QList<Student> { student("11", "A", "小明"), student("12", "B", "小红") }
                                  << QStringList { "11" } << QStringList { "0", "11", "12" } << "小明" << true;
    // The last "A" decides, not the first.
    QTest::newRow("A B A, last online") << aba << QStringList { "3" } << QStringList { "0", "1", "2", "3" } << "丙"
                                        << true;
    // Student 1, the first "A", is online, but student 3, the last "A", is not, so
    // justAStundentOnline is false while studentName still gives 丙.
    QTest::newRow("A B A, first online") << aba << QStringList { "1", "2" } << QStringList { "0", "1", "2", "3" }
                                         << "丙" << false;
    // Equality, not containment: "AB" is no regular student.
    QTest::newRow("type AB") << QList<Student> { student("5", "AB", "丁") } << QStringList { "5" }
                             << QStringList { "0", "5" } << "" << false;
}

void TestCurriculumData::roster()
{
    QFETCH(QList<Student>, students);
    QFETCH(QStringList, online);
    QFETCH(QStringList, allIds);
    QFETCH(QString, studentName);
    QFETCH(bool, aStudentOnline);
    StudentData d;
    TemporaryParameter room;
    d.m_studentList = students;
    for (const QString &id : online)
        d.m_onlineUserIds.insert(id);
    CurriculumData c(&d, &room);
    QCOMPARE(c.listAllUserId(), allIds);
    // The same list must come from the listAllUserId property and from the single sigListAllUserId
    // that getListAllUserId emits.
    QCOMPARE(c.property("listAllUserId").toStringList(), allIds);
    QSignalSpy spy(&c, &CurriculumData::sigListAllUserId);
    c.getListAllUserId();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toStringList(), allIds);
    QCOMPARE(c.studentName(), studentName);
    QCOMPARE(c.justAStundentOnline(), aStudentOnline);
}

// The names of the students behind the pending requests, and the room state
// as the UI reads it.
void TestCurriculumData::requestNames()
{
    StudentData d;
    TemporaryParameter room;
    fill(d, room);
    d.m_curriculumTitle = QStringLiteral("演示");
    d.m_timeRange = QStringLiteral("00:26 - 22:38");
    d.m_lessonMinutes = 1332;
    d.m_lessonId = QStringLiteral("299914");
    d.m_lessonType = QStringLiteral("A");
    CurriculumData c(&d, &room);
    QCOMPARE(c.flipStudentName(), QString());
    // These are set after c was built and are still seen on the next read. Example: page-control
    // id "12" resolves to 小红 through the student list.
    room.m_pageControlUserId = QStringLiteral("12");
    room.m_exitRequestId = QStringLiteral("13");
    // "900" is not in the student list, so the name stays empty.
    room.m_enterRoomRequest = QStringLiteral("900"); // the teacher is not searched
    QCOMPARE(c.property("flipStudentName").toString(), QStringLiteral("小红"));
    QCOMPARE(c.property("applyExitStudentName").toString(), QStringLiteral("小刚"));
    QCOMPARE(c.property("enterRoomRequestName").toString(), QString());
    QCOMPARE(c.property("exitStudentName").toString(), QString());
    QCOMPARE(c.property("droppedRoomName").toString(), QString());
    QCOMPARE(c.property("cameraStatusName").toString(), QString());
    QCOMPARE(c.property("curriculumName").toString(), QStringLiteral("演示"));
    QCOMPARE(c.property("startToEndTime").toString(), QStringLiteral("00:26 - 22:38"));
    QCOMPARE(c.property("courseTimeTotalLength").toInt(), 1332);
    QCOMPARE(c.property("curriculumId").toString(), QStringLiteral("299914"));
    QCOMPARE(c.getLessonType(), QStringLiteral("A"));

    // True because "900", the teacher's id, is in the online set.
    QVERIFY(c.justTeacherOnline());
    QVERIFY(!c.justIsStartClass());
    room.m_enterRoomStatus = true;
    QVERIFY(c.justIsStartClass());
    QVERIFY(!c.isUserPagePermissions());
    room.m_userPagePermissions = QStringLiteral("1");
    QVERIFY(c.isUserPagePermissions());
    room.m_supplier = QStringLiteral("2");
    room.m_videoType = QStringLiteral("0");
    room.m_startClassTimeData = QStringLiteral("1522720677947");
    QCOMPARE(c.getUserChanncel(), QStringLiteral("2"));
    QCOMPARE(c.getIsVideo(), QStringLiteral("0"));
    QCOMPARE(c.getStartClassTimelen(), QStringLiteral("1522720677947"));
    QCOMPARE(c.getCurrentUserType(), QStringLiteral("TEA"));

    // The lesson clock is the UI's: stored, shared, never announced by itself.
    QSignalSpy clock(&c, &CurriculumData::beginClassTimeDataChanged);
    // setProperty returns true only for a writable property. The value lands in
    // room.m_lessonClock, a second object over the same room reads 125, and no change signal is
    // emitted.
    QVERIFY(c.setProperty("beginClassTimeData", 125));
    QCOMPARE(room.m_lessonClock, 125);
    QCOMPARE(CurriculumData(&d, &room).beginClassTimeData(), 125);
    QCOMPARE(clock.size(), 0);
}

void TestCurriculumData::userInfo_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QJsonObject>("expected");
    // The seat answers with the teacher's name and head picture but an empty imagePath, with audio
    // "1" and video "0" taken from the teacher's camera/microphone pair. The listener's entry
    // shows offline, with audio and video "0" from its pair.
    const QJsonObject seat { { "userName", "王老师" }, { "userOnline", "1" }, { "userAuth", "1" }, { "isVideo", "1" },
        { "userAudio", "1" }, { "userVideo", "0" }, { "imagePath", "" }, { "isteacher", "1" }, { "supplier", "1" },
        { "headPicture", "http://127.0.0.1/t.png" } };
    const QJsonObject listener { { "userName", "小红" }, { "userOnline", "0" }, { "userAuth", "1" }, { "isVideo", "1" },
        { "userAudio", "0" }, { "userVideo", "0" }, { "imagePath", "http://127.0.0.1/12.png" }, { "isteacher", "0" },
        { "supplier", "1" }, { "headPicture", "http://127.0.0.1/12.png" } };
    QTest::newRow("seat") << "0" << seat;
    QTest::newRow("listener") << "12" << listener;
    // The teacher is asked for under "0" only.
    QTest::newRow("teacher's own id") << "900" << QJsonObject();
    QTest::newRow("unknown") << "99" << QJsonObject();
    QTest::newRow("empty") << "" << QJsonObject();
}

void TestCurriculumData::userInfo()
{
    QFETCH(QString, userId);
    QFETCH(QJsonObject, expected);
    StudentData d;
    TemporaryParameter room;
    fill(d, room);
    CurriculumData c(&d, &room);
    QCOMPARE(c.getUserInfo(userId), expected);
}

// The route addresses measured in this run, from "stuconfig.ini".
void TestCurriculumData::storedRoutes()
{
    TestEnv env;
    StudentData d;
    TemporaryParameter room;
    CurriculumData c(&d, &room);
    // Before any settings exist, the list holds one empty string, not zero entries.
    QCOMPARE(c.getAllIpList(), QStringList { QString() });
    QVERIFY(StudentData::ensureDataFolder());
    {
        QSettings s(StudentData::settingsPath(), QSettings::IniFormat);
        s.setValue("ItemLost/127.0.0.2", "0");
        s.setValue("ItemLost/127.0.0.1", "1");
        s.setValue("ItemDelay/127.0.0.1", "1");
    }
    QCOMPARE(c.getAllIpList(), (QStringList { "127.0.0.1", "127.0.0.2" }));
}

// The UI reads the participant object as a plain JavaScript object.
void TestCurriculumData::uiType()
{
    // Registers the type under the URI and version the QML source below imports.
    qmlRegisterType<CurriculumData>("CurriculumData", 1, 0, "CurriculumData");
    StudentData &d = StudentData::instance();
    TemporaryParameter &room = TemporaryParameter::instance();
    fill(d, room);
    QQmlEngine engine;
    QList<QQmlError> warnings;
    // Collects engine warnings. A failed property lookup on a returned value would show up here,
    // and the test requires the list to stay empty.
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &w) { warnings << w; });
    QQmlComponent component(&engine);
    // getUserInfo's result is read like a JavaScript object through .userName.
    // listAllUserId.length is expected to be 4: "0" plus 11, 12 and 13.
    component.setData("import QtQml 2.15\nimport CurriculumData 1.0\nQtObject {\n"
                      "  property CurriculumData data: CurriculumData {}\n"
                      "  property string seat: data.getUserInfo(\"0\").userName\n"
                      "  property int ids: data.listAllUserId.length\n"
                      "  property bool teacherSeat: data.isTeacher(\"0\") === \"1\"\n}\n",
        QUrl());
    // Owns the root object that create() returns and deletes it when the test ends.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(warnings.isEmpty());
    QCOMPARE(object->property("seat").toString(), QStringLiteral("王老师"));
    QCOMPARE(object->property("ids").toInt(), 4);
    QCOMPARE(object->property("teacherSeat").toBool(), true);
}

// Runs under QCoreApplication; the QML engine in uiType needs no GUI.
QTEST_GUILESS_MAIN(TestCurriculumData)
#include "tst_curriculumdata.moc"
