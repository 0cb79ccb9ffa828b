// The live classroom's launch file: both kinds read into the launch record,
// and every way a file can be unusable named in one line for the student.
#include "launchtext.h"

#include <keliveroomkind.h>
#include <keliveroomlaunch.h>
#include <studentdata.h>

#include <QtTest>

using namespace LaunchText;

// Each slot checks KeLiveRoomKind or KeLiveRoomLaunch directly, without starting a program. Only
// missingAndEmptyFiles touches the disk, and it works inside a QTemporaryDir.
class TestLiveRoomLaunch : public QObject
{
    Q_OBJECT
private slots:
    // Test mode moves QStandardPaths to locations of its own, so nothing looked up or written by
    // the code under test lands in the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void kinds_data();
    void kinds();
    void parse_data();
    void parse();
    void applyPutsUsLastUnderOurOwnId_data();
    void applyPutsUsLastUnderOurOwnId();
    void missingAndEmptyFiles();
};

// The rows expect the kind to come from the last path segment alone, with .exe ignored in any
// letter case. The name must match in full, so duoroom2 is not duoroom. Each valid kind has its
// own launch file name, given here with its exact letter case. An unknown name gives an invalid
// kind with an empty file name.
void TestLiveRoomLaunch::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("listener");
    QTest::addColumn<bool>("smallClass");
    QTest::addColumn<QString>("file");
    QTest::newRow("student") << "/opt/kelo/duoroom" << true << false << false << "stutemp.ini";
    QTest::newRow("listener") << "auditroom" << true << true << false << "stutempattend.ini";
    QTest::newRow("small class, windows") << "C:\\Kelo\\minduoroom.exe" << true << false << true << "miniStuTemp.ini";
    QTest::newRow("small-class listener") << "./minauditroom.EXE" << true << true << true << "MiniStuTempAttend.ini";
    QTest::newRow("unknown") << "/opt/kelo/liveroom" << false << false << false << "";
    QTest::newRow("near miss") << "duoroom2" << false << false << false << "";
}

// For an invalid row the guard key is not checked, only the false flags and the empty file name.
// Because programName() is lowered here, if it gives minauditroom for ./minauditroom.EXE, the key
// must be liveroomminauditroom.
void TestLiveRoomLaunch::kinds()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QFETCH(bool, listener);
    QFETCH(bool, smallClass);
    QFETCH(QString, file);
    const KeLiveRoomKind kind = KeLiveRoomKind::fromProgramName(path);
    QCOMPARE(kind.isValid(), valid);
    QCOMPARE(kind.isListener(), listener);
    QCOMPARE(kind.isSmallClass(), smallClass);
    QCOMPARE(kind.launchFileName(), file);
    // Each of the four has a guard of its own: a student and a listener may
    // sit side by side on one machine.
    if (valid)
        QCOMPARE(kind.guardKey(), QStringLiteral("liveroom") + kind.programName().toLower());
}

// Each row is a launch text built by text() from an answer object and an object of connection
// values. The cut rows show the answer sits before ### and the values after it: cutting the end
// spoils the values, and cutting just before ### spoils the answer. Error rows leave the other
// columns blank, because parse() in the test stops at the error check.
void TestLiveRoomLaunch::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("smallClass");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("selfId");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("teacherId");

    // good is reused by both cut rows, which slice its bytes. Its defaults are room 299914, our id
    // 10086 and teacher 900000914, as this row expects.
    const QByteArray good = text(oneToOneAnswer(), values(false));
    QTest::newRow("one-to-one") << good << false << ""
                                << "299914"
                                << "10086" << 5122 << true << "900000914";
    // The second argument of oneToOneAnswer is the socketFlag. 2 gives tcp false, the default
    // gives tcp true, and 3 is refused further down.
    QTest::newRow("one-to-one over udp") << text(oneToOneAnswer(299914, 2), values(false)) << false << ""
                                         << "299914"
                                         << "10086" << 5122 << false << "900000914";
    // A listener's longer id becomes selfId even though this test always parses with listener
    // false.
    QTest::newRow("listener") << text(oneToOneAnswer(), values(false, "1008607")) << false << ""
                              << "299914"
                              << "1008607" << 5122 << true << "900000914";
    // A small-class answer names the room by liveroomId, and the port is read from tcpPort (here
    // 6000), not from port.
    QTest::newRow("small class, id as text") << text(smallClassAnswer(), values(true, "10086", 6000)) << true << ""
                                             << "8801"
                                             << "10086" << 6000 << true << "7001";
    // A number for liveroomId is read as its decimal text, 880123. With the answer's own teacher
    // id null, the teacher's id and name come from the teacher object put into data. dto is a
    // copy, so it only counts once inserted back.
    QJsonObject teacherInside = smallClassAnswer(QJsonValue(880123), QJsonValue());
    QJsonObject dto = teacherInside.value("data").toObject();
    dto.insert("teacher", QJsonObject { { "teacherId", "7002" }, { "realName", "李老师" } });
    teacherInside.insert("data", dto);
    QTest::newRow("small class, id as number, teacher inside") << text(teacherInside, values(true)) << true << ""
                                                               << "880123"
                                                               << "10086" << 5122 << true << "7002";

    // Every error is one line. A missing key gets the incomplete prefix plus the key, and a
    // present but unusable key gets the wrong prefix. Text of only spaces and a newline gets its
    // own message with no prefix.
    const QString incomplete = QStringLiteral("教室启动文件不完整: ");
    const QString wrong = QStringLiteral("教室启动文件有误: ");
    QTest::newRow("empty") << QByteArray("  \n") << false << "教室启动文件是空的"
                           << ""
                           << "" << 0 << true << "";
    QTest::newRow("no separator") << QJsonDocument(oneToOneAnswer()).toJson() << false << incomplete + "缺少 ###"
                                  << ""
                                  << "" << 0 << true << "";
    // Dropping the last 40 bytes keeps ### but leaves the values half unreadable.
    QTest::newRow("cut short") << good.left(good.size() - 40) << false << incomplete + "连接参数无法读取"
                               << ""
                               << "" << 0 << true << "";
    // Removing the 30 bytes before ### keeps the values whole and spoils only the answer.
    QTest::newRow("answer cut short") << good.left(good.indexOf("###") - 30) + good.mid(good.indexOf("###")) << false
                                      << incomplete + "课程信息无法读取"
                                      << ""
                                      << "" << 0 << true << "";
    QJsonObject noData = oneToOneAnswer();
    noData.remove("data");
    QTest::newRow("no data") << text(noData, values(false)) << false << incomplete + "缺少 data"
                             << ""
                             << "" << 0 << true << "";
    QJsonObject noPort = values(false);
    noPort.remove("port");
    QTest::newRow("no port") << text(oneToOneAnswer(), noPort) << false << incomplete + "缺少 port"
                             << ""
                             << "" << 0 << true << "";
    QTest::newRow("small class without tcpPort")
        << text(smallClassAnswer(), values(false)) << true << incomplete + "缺少 tcpPort"
        << ""
        << "" << 0 << true << "";
    // The launch file's port must be decimal text. The number 5122 is refused though it is a valid
    // port, and so are 51x2 and 70000, which is above 65535.
    QJsonObject numberPort = values(false);
    numberPort.insert("port", 5122);
    QTest::newRow("port a number") << text(oneToOneAnswer(), numberPort) << false << wrong + "port 不是有效的端口"
                                   << ""
                                   << "" << 0 << true << "";
    QJsonObject badPort = values(false);
    badPort.insert("port", "51x2");
    QTest::newRow("port not decimal") << text(oneToOneAnswer(), badPort) << false << wrong + "port 不是有效的端口"
                                      << ""
                                      << "" << 0 << true << "";
    badPort.insert("port", "70000");
    QTest::newRow("port out of range") << text(oneToOneAnswer(), badPort) << false << wrong + "port 不是有效的端口"
                                       << ""
                                       << "" << 0 << true << "";
    // udpPort 0 is refused here because the answer asks for udp with socketFlag 2.
    QJsonObject noUdp = values(false, "10086", 5122, 0);
    QTest::newRow("udp without a udp port")
        << text(oneToOneAnswer(299914, 2), noUdp) << false << wrong + "udpPort 不是有效的端口"
        << ""
        << "" << 0 << true << "";
    QJsonObject answer = oneToOneAnswer();
    QJsonObject data = answer.value("data").toObject();
    data.insert("lessonId", "abc");
    answer.insert("data", data);
    QTest::newRow("lessonId not a number") << text(answer, values(false)) << false << wrong + "lessonId 不是数字"
                                           << ""
                                           << "" << 0 << true << "";
    // QJsonObject is a value, so a change to data reaches answer only when data is inserted again.
    // data still holds the bad lessonId until this removal.
    data.remove("lessonId");
    answer.insert("data", data);
    QTest::newRow("no lessonId") << text(answer, values(false)) << false << incomplete + "缺少 lessonId"
                                 << ""
                                 << "" << 0 << true << "";
    // answer and data are rebuilt so the lessonId edits do not carry over. A single student object
    // where a list is expected is refused.
    answer = oneToOneAnswer();
    data = answer.value("data").toObject();
    data.insert("student", QJsonObject { { "id", 10086 } });
    answer.insert("data", data);
    QTest::newRow("student not a list") << text(answer, values(false)) << false << wrong + "student 不是列表"
                                        << ""
                                        << "" << 0 << true << "";
    QTest::newRow("socketFlag 3") << text(oneToOneAnswer(299914, 3), values(false)) << false
                                  << wrong + "socketFlag 不是 1 或 2"
                                  << ""
                                  << "" << 0 << true << "";
    // A liveroomId holding path characters such as ../etc is refused as an invalid id instead of
    // being used.
    QTest::newRow("live room id with a path")
        << text(smallClassAnswer(QStringLiteral("../etc")), values(true)) << true << wrong + "liveroomId 不是有效的编号"
        << ""
        << "" << 0 << true << "";
    QTest::newRow("teacher id not a number")
        << text(smallClassAnswer(QStringLiteral("8801"), "seven"), values(true)) << true << wrong + "teacherId 不是数字"
        << ""
        << "" << 0 << true << "";
    // Without id the values give no selfId, so the launch counts as incomplete.
    QJsonObject noId = values(false);
    noId.remove("id");
    QTest::newRow("no id") << text(oneToOneAnswer(), noId) << false << incomplete + "缺少 id"
                           << ""
                           << "" << 0 << true << "";
    // An address that is present but empty is a wrong value, not a missing one.
    QJsonObject badAddress = values(false);
    badAddress.insert("address", "");
    QTest::newRow("empty address") << text(oneToOneAnswer(), badAddress) << false << wrong + "address 不是有效的地址"
                                   << ""
                                   << "" << 0 << true << "";
}

void TestLiveRoomLaunch::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, smallClass);
    QFETCH(QString, error);
    QFETCH(QString, roomId);
    QFETCH(QString, selfId);
    QFETCH(int, port);
    QFETCH(bool, tcp);
    QFETCH(QString, teacherId);
    const KeLiveRoomLaunch launch = KeLiveRoomLaunch::parse(QString::fromUtf8(text), smallClass, false);
    QCOMPARE(launch.error, error);
    QCOMPARE(launch.isValid(), error.isEmpty());
    if (!launch.isValid())
        return;
    QCOMPARE(launch.roomId, roomId);
    QCOMPARE(launch.selfId, selfId);
    QCOMPARE(launch.port, port);
    QCOMPARE(launch.tcp, tcp);
    QCOMPARE(launch.teacher.m_userId, teacherId);
    QCOMPARE(launch.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(launch.udpPort, 5120);
    QCOMPARE(launch.teacher.m_realName, smallClass && teacherId == "7002" ? QStringLiteral("李老师") : "王老师");
}

// Every row is valid, and listed is the expected order of ids after apply, ending with our own id.
// The one-to-one listener keeps the answer's student 10086 first; both small-class rows list only
// our own id.
void TestLiveRoomLaunch::applyPutsUsLastUnderOurOwnId_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("smallClass");
    QTest::addColumn<bool>("listener");
    QTest::addColumn<QStringList>("listed");
    // The student is listed by the answer; a listener is not, and comes last
    // under the id with its two extra digits.
    QTest::newRow("student") << text(oneToOneAnswer(), values(false)) << false << false << QStringList { "10086" };
    QTest::newRow("listener") << text(oneToOneAnswer(), values(false, "1008642")) << false << true
                              << QStringList { "10086", "1008642" };
    QTest::newRow("small class") << text(smallClassAnswer(), values(true, "10086")) << true << false
                                 << QStringList { "10086" };
    QTest::newRow("small-class listener")
        << text(smallClassAnswer(), values(true, "1008601")) << true << true << QStringList { "1008601" };
}

// A stale student is added first so the id check shows apply replaces the list rather than
// appending to it. selfStudent has type A for a student and an empty type for a listener. The last
// entry carries the answer's real name in every row.
void TestLiveRoomLaunch::applyPutsUsLastUnderOurOwnId()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, smallClass);
    QFETCH(bool, listener);
    QFETCH(QStringList, listed);
    const KeLiveRoomLaunch launch = KeLiveRoomLaunch::parse(QString::fromUtf8(text), smallClass, listener);
    QVERIFY2(launch.isValid(), qPrintable(launch.error));
    StudentData data;
    data.m_studentList.append(Student { "stale", "", "A", "", "", "1", "1" });
    launch.apply(&data);
    // The room identity is our own id, never the teacher's.
    QCOMPARE(data.m_selfStudent.m_userId, listed.last());
    QVERIFY(data.m_selfStudent.m_userId != data.m_teacher.m_userId);
    QCOMPARE(data.m_selfStudent.m_type, listener ? QString() : QStringLiteral("A"));
    QStringList ids;
    for (const Student &s : data.m_studentList)
        ids << s.m_userId;
    QCOMPARE(ids, listed);
    QCOMPARE(data.m_studentList.last().m_realName, QStringLiteral("林小雨"));
    QCOMPARE(data.m_lessonId, launch.roomId);
    QCOMPARE(data.m_serverAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(data.m_port, 5122);
    QCOMPARE(data.m_token, QStringLiteral("sandbox-token"));
    // requestValues() is read through the class, not through data, so apply also sets values
    // shared program-wide. These are our id, the STU user type for student and listener alike, and
    // isMiniClass as 1 or 0.
    QCOMPARE(StudentData::requestValues().selfId, listed.last());
    QCOMPARE(StudentData::requestValues().userType, QStringLiteral("STU"));
    QCOMPARE(StudentData::requestValues().isMiniClass, smallClass ? 1 : 0);
}

// readFile() messages name only the file, not the temporary directory. The empty-file message adds
// that name, where parse() of blank text gives none.
void TestLiveRoomLaunch::missingAndEmptyFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stutemp.ini"));
    QCOMPARE(KeLiveRoomLaunch::readFile(path, false, false).error, QStringLiteral("找不到教室启动文件: stutemp.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(KeLiveRoomLaunch::readFile(path, false, false).error, QStringLiteral("教室启动文件是空的: stutemp.ini"));
    // Opening with WriteOnly again truncates the empty file, so it then holds exactly one good
    // launch text.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text(oneToOneAnswer(), values(false)));
    file.close();
    const KeLiveRoomLaunch launch = KeLiveRoomLaunch::readFile(path, false, false);
    QVERIFY2(launch.isValid(), qPrintable(launch.error));
    QCOMPARE(launch.teacher.m_realName, QStringLiteral("王老师"));
}

QTEST_GUILESS_MAIN(TestLiveRoomLaunch)
#include "tst_liveroomlaunch.moc"
