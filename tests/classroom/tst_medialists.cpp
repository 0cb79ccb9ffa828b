// The classroom's courseware and media lists, emoticons, work orders and
// lesson-end post against the sandbox; the playback windows' memory of
// positions and their announcements; the emoticon cache.
#include <keemoticoncache.h>
#include <kelessonfinish.h>
#include <kemediaplaybacklist.h>
#include <networkaccessmanagerinfor.h>

#include <keroomhttpclient.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <accountservice.h>
#include <classroommediaservice.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QtTest>

using KeRoom::KeHttpClient;

// Runs NetworkAccessManagerInfor, KeEmoticonCache, KeLessonFinish and KeMediaPlaybackList against
// a SandboxServer that is started once in initTestCase. The shared StudentData::requestValues hold
// the token, API version 2.4 and lesson 299915, and together with the teacher id set there they
// shape every request path and posted field. The sandbox records those fields, and the tests read
// them back through received(). m_data and m_room are shared by the list tests, so a field one
// test sets, such as m_currentCourse or m_rememberedPages, stays set for later ones. The helpers
// for media kinds and clock text are checked from data rows without the network.
class TestMediaLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void documentList();
    void mediaListByCourseware_data();
    void mediaListByCourseware();
    void mediaKinds_data();
    void mediaKinds();
    void emoticonGroups();
    void emoticonCache();
    void workOrder();
    void lessonFinish();
    void playbackPositions();
    void clockTexts_data();
    void clockTexts();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
    StudentData m_data;
    // Room state shared by the list tests; documentList expects the fetched document map to be
    // copied in here.
    TemporaryParameter m_room;
};

void TestMediaLists::initTestCase()
{
    // The sandbox's log output is discarded, and the client is pointed at the same appDir the
    // sandbox wrote its run configuration into.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    KeHttpClient::setConfigFolder(m_env.appDir());
    // The token is issued by the sandbox's own account service, and API version 2.4 shows up as
    // the /v2.4/ prefix of every path checked below.
    StudentData::RequestValues &values = StudentData::requestValues();
    values.token = QString::fromStdString(m_sandbox.accounts().issueToken());
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = QStringLiteral("6.08.01.131");
    values.lessonId = QStringLiteral("299915");
    m_data.m_teacher.m_userId = QStringLiteral("900000506");
    // The id is set on both the local StudentData and the singleton; 900000506 is the value the
    // posted userId and loginUserId fields are compared with.
    StudentData::instance().m_teacher.m_userId = QStringLiteral("900000506");
    m_data.m_deviceInfo = QStringLiteral("Sandbox PC");
    // eth0 is later expected as the work order's appNetwork field.
    m_room.m_netWorkName = QStringLiteral("eth0");
}

void TestMediaLists::documentList()
{
    NetworkAccessManagerInfor lists(&m_data, &m_room);
    QSignalSpy names(&lists, &NetworkAccessManagerInfor::sigCoursewareNameList);
    // The names arrive in the service's order; documents() maps each name to its doc id and a list
    // of item ids, so the PDF maps to 7005 with items 70051 and 70052.
    lists.getCoursewareNameInfor();
    QVERIFY(names.wait(5000));
    QCOMPARE(names.at(0).at(0).value<QList<QString>>(), QList<QString>({ "分数的初步认识.pptx", "分数练习.pdf" }));
    QCOMPARE(lists.documents().value("分数练习.pdf"), qMakePair(QString("7005"), QStringList({ "70051", "70052" })));
    QCOMPARE(m_room.m_coursewareDocs, lists.documents());
    const auto received = m_sandbox.media().received("/v2.4/lesson/getStuLessonDocList");
    QCOMPARE(received.back().at("userId"), std::string("900000506"));
    // The document list is requested as the teacher: userId carries the teacher id and type is
    // TEA.
    QCOMPARE(received.back().at("type"), std::string("TEA"));

    // Doc 7002 remembered at page 2 makes the courseware command carry pageIndex "2" as text.
    m_room.m_rememberedPages.insert("7002", 2);
    QSignalSpy pages(&lists, &NetworkAccessManagerInfor::sigSendCoursewareNameInfor);
    lists.sendCoursewareNameInfor("分数的初步认识.pptx");
    // An unknown courseware name emits nothing, so exactly one command is counted.
    lists.sendCoursewareNameInfor("没有的课件");
    QCOMPARE(pages.count(), 1);
    const QJsonObject command = QJsonDocument::fromJson(pages.at(0).at(0).toString().toUtf8()).object();
    QCOMPARE(command.value("command").toString(), QStringLiteral("courware"));
    QCOMPARE(command.value("domain").toString(), QStringLiteral("draw"));
    const QJsonObject content = command.value("content").toObject();
    QCOMPARE(content.value("docId").toString(), QStringLiteral("7002"));
    QCOMPARE(content.value("pageIndex").toString(), QStringLiteral("2"));
    // There is one view URL per item id, built from the sandbox host with the teacher id and the
    // item id as docId; the second item is 70022.
    const QJsonArray urls = content.value("urls").toArray();
    QCOMPARE(urls.size(), 3);
    QCOMPARE(urls.at(1).toString(),
        QStringLiteral("http://%1/v2.4/lesson/viewStuLessonDoc?userId=900000506&docId=70022")
            .arg(QString::fromStdString(m_sandbox.host())));
}

void TestMediaLists::mediaListByCourseware_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QStringList>("files");
    // This is the base media list; a page's audio is appended only when the current courseware has
    // page media, as 7002 does and 7005 does not.
    const QStringList lesson { "LECTURE.MP4", "分数儿歌.mp3", "分数动画.mp4" };
    QTest::newRow("no courseware shown") << QString() << lesson;
    QTest::newRow("courseware with page audio") << "7002" << lesson + QStringList { "第2页朗读.mp3" };
    QTest::newRow("other courseware") << "7005" << lesson;
}

void TestMediaLists::mediaListByCourseware()
{
    QFETCH(QString, course);
    QFETCH(QStringList, files);
    m_room.m_currentCourse = course;
    NetworkAccessManagerInfor lists(&m_data, &m_room);
    QSignalSpy raw(&lists, &NetworkAccessManagerInfor::sigVideoName);
    QSignalSpy entries(&lists, &NetworkAccessManagerInfor::sigSendVideoNameInfor);
    lists.getVideoNameInfor();
    QVERIFY(entries.wait(5000));
    // The raw list is signalled exactly once, alongside the built entries.
    QCOMPARE(raw.count(), 1);
    QStringList names;
    for (const QJsonValue &v : entries.at(0).at(0).toJsonArray()) {
        names << v.toObject().value("fileName").toString();
        QVERIFY(v.toObject().value("fileUrl").toString().contains("/demo/media/"));
    }
    QCOMPARE(names, files);
    // pageMedia keeps doc 7002's page audio keyed by doc id, with its page number held as text.
    QCOMPARE(lists.pageMedia().value("7002").value(0).pageNo, QStringLiteral("2"));
}

void TestMediaLists::mediaKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // Kind codes are 2 for mp3 and 3 for mp4 in any letter case, and 0 otherwise; only the final
    // suffix counts, so a.mp3.txt gives 0.
    QTest::newRow("mp3") << "分数儿歌.mp3"
                         << "2";
    QTest::newRow("mp4") << "分数动画.mp4"
                         << "3";
    QTest::newRow("upper case") << "LECTURE.MP4"
                                << "3";
    QTest::newRow("other") << "课件.pdf"
                           << "0";
    QTest::newRow("mp3 inside the name") << "a.mp3.txt"
                                         << "0";
}

void TestMediaLists::mediaKinds()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(NetworkAccessManagerInfor::mediaKind(name), kind);
}

void TestMediaLists::emoticonGroups()
{
    NetworkAccessManagerInfor lists(&m_data, &m_room);
    QSignalSpy groups(&lists, &NetworkAccessManagerInfor::sigSenGroundNum);
    // The query text reaches the sandbox as the currentVersion field.
    lists.getGifName("currentVersion=1");
    QVERIFY(groups.wait(5000));
    // The signal carries the group count, 2; getGifUrlPath takes a zero-based group index and
    // returns an empty list past the last group.
    QCOMPARE(groups.at(0).at(0).toInt(), 2);
    const QString base = QString::fromStdString(m_sandbox.baseUrl()) + "/demo/emoticons/";
    // By item id, whatever order the service gave.
    QCOMPARE(lists.getGifUrlPath(0),
        QList<QString>({ base + "1/1", base + "1/2", base + "1/3", base + "1/4", base + "1/5" }));
    QCOMPARE(lists.getGifUrlPath(1).value(0), base + "2/1");
    QVERIFY(lists.getGifUrlPath(2).isEmpty());
    QCOMPARE(m_sandbox.media().received("/v2.4/version/getEmotion").back().at("currentVersion"), std::string("1"));
}

void TestMediaLists::emoticonCache()
{
    // Files are kept under the given Documents folder in a folder per lesson id, 299915 here.
    KeEmoticonCache cache(m_env.home() + "/Documents", "299915");
    const QString url = QString::fromStdString(m_sandbox.baseUrl()) + "/demo/emoticons/1/3";
    QSignalSpy cached(&cache, &KeEmoticonCache::cached);
    // The first lookup returns an empty string and starts a download; once cached fires, the same
    // URL yields the file URL of fileFor's path.
    QCOMPARE(cache.cachedFile(url), QString());
    QVERIFY(cached.wait(5000));
    const QString file = cache.cachedFile(url);
    QCOMPARE(file, QUrl::fromLocalFile(cache.fileFor(url)).toString());
    QVERIFY(cache.fileFor(url).startsWith(m_env.home() + "/Documents/Kelo/Emoticons/299915/"));
    QVERIFY(!QImage(cache.fileFor(url)).isNull());

    // What is not a picture is not kept; what is not http is not fetched.
    const QString missing = QString::fromStdString(m_sandbox.baseUrl()) + "/demo/emoticons/none";
    // A URL whose answer is no picture is still fetched, with isFetching true until the reply
    // ends, but nothing is stored.
    QCOMPARE(cache.cachedFile(missing), QString());
    QVERIFY(cache.isFetching(missing));
    QTRY_VERIFY(!cache.isFetching(missing));
    QCOMPARE(cache.cachedFile(missing), QString());
    // A file URL yields an empty string and leaves nothing at its would-be cache path.
    QCOMPARE(cache.cachedFile("file:///etc/passwd"), QString());
    QVERIFY(!QFile::exists(cache.fileFor("file:///etc/passwd")));
}

void TestMediaLists::workOrder()
{
    NetworkAccessManagerInfor lists(&m_data, &m_room);
    QSignalSpy filed(&lists, &NetworkAccessManagerInfor::sigAddWorkOrder);
    lists.addWorkOrder("网络问题", "紧急", "老师的声音断断续续", "http://x/1.png@,http://x/2.png");
    // The count is checked right after the call with no wait, so addWorkOrder completes its post
    // and emits before returning.
    QCOMPARE(filed.count(), 1);
    const auto f = m_sandbox.media().received("/v2.4/tea/workorder/addWorkOrder").back();
    QCOMPARE(QString::fromStdString(f.at("questionType")), QStringLiteral("网络问题"));
    QCOMPARE(QString::fromStdString(f.at("content")), QStringLiteral("老师的声音断断续续"));
    QCOMPARE(QString::fromStdString(f.at("imgUrl")), QStringLiteral("http://x/1.png@,http://x/2.png"));
    // The platform and source fields are fixed; network comes from m_room, device and login id
    // from m_data, lessonFid from the request lesson id, and appIp is sent empty.
    QCOMPARE(f.at("appSysInfo"), std::string("WIN"));
    QCOMPARE(f.at("appSource"), std::string("KELO"));
    QCOMPARE(f.at("appNetwork"), std::string("eth0"));
    QCOMPARE(f.at("appDeviceInfo"), std::string("Sandbox PC"));
    QCOMPARE(f.at("loginUserId"), std::string("900000506"));
    QCOMPARE(f.at("lessonFid"), std::string("299915"));
    QCOMPARE(f.at("appIp"), std::string());

    // A refused ticket is only logged.
    StudentData::requestValues().token = "stale";
    lists.addWorkOrder("其他问题", "一般", "x", "");
    // The valid token is restored before the assertion so that later tests do not inherit the
    // refused one.
    StudentData::requestValues().token = QString::fromStdString(m_sandbox.accounts().issueToken());
    QCOMPARE(filed.count(), 1);
}

void TestMediaLists::lessonFinish()
{
    // The map's values are posted as fields, with boolean true sent as "1" and the lesson id added
    // from the request values.
    QVERIFY(KeLessonFinish::post({ { "tags", "认真,积极" }, { "names", "王老师" }, { "status", true } }));
    const auto f = m_sandbox.media().received("/v2.4/lesson/finishLesson").back();
    QCOMPARE(QString::fromStdString(f.at("tags")), QStringLiteral("认真,积极"));
    QCOMPARE(f.at("status"), std::string("1"));
    QCOMPARE(f.at("lessonId"), std::string("299915"));
}

void TestMediaLists::playbackPositions()
{
    KeMediaPlaybackList list;
    // The kind becomes the first field of every announcement.
    list.setKind("video");
    QSignalSpy told(&list, &KeMediaPlaybackList::sigAnnounce);
    // Opening a file with no remembered place returns the given start, 0 here and 5 for b.mp4, and
    // announces nothing.
    QCOMPARE(list.open("a.mp4", "http://h/a.mp4", 0), 0);
    QCOMPARE(told.count(), 0);
    list.setPosition("a.mp4", 12);
    QCOMPARE(list.open("b.mp4", "http://h/b.mp4", 5), 5); // a room command's start time
    list.setPosition("b.mp4", 7);
    // Each file keeps its own place.
    QCOMPARE(list.open("a.mp4", "http://h/a.mp4", 0), 12);
    // Only the reopening with a remembered place announced, playing from the saved 12 seconds.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.at(0), QVariantList({ "video", "play", "12", "http://h/a.mp4" }));
    QCOMPARE(list.position("b.mp4"), 7);
    // ended forgets a.mp4's place, so the next open starts at 0 despite the 30 passed in, and
    // still announces play.
    list.ended("a.mp4");
    QCOMPARE(list.open("a.mp4", "http://h/a.mp4", 30), 0);
    QCOMPARE(told.at(1), QVariantList({ "video", "play", "0", "http://h/a.mp4" }));
    list.announce("stop", 0, "http://h/b.mp4");
    QCOMPARE(told.at(2), QVariantList({ "video", "stop", "0", "http://h/b.mp4" }));
    // fileNameOf takes the last path piece, drops the query and percent-decodes the rest.
    QCOMPARE(KeMediaPlaybackList::fileNameOf("http://h/demo/media/%E5%88%86.mp3?x=1"), QStringLiteral("分.mp3"));
}

void TestMediaLists::clockTexts_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("seconds");
    // secondsOf reads h:m:s or m:s, so 01:02:03 is 3600 + 120 + 3 = 3723 and 02:03 is 123; text
    // that is not a clock, or has a negative part, gives 0.
    QTest::newRow("hours") << "01:02:03" << 3723;
    QTest::newRow("minutes") << "02:03" << 123;
    QTest::newRow("zero") << "00:00:00" << 0;
    QTest::newRow("not a clock") << "abc" << 0;
    QTest::newRow("negative") << "00:-1:00" << 0;
}

void TestMediaLists::clockTexts()
{
    QFETCH(QString, clock);
    QFETCH(int, seconds);
    QCOMPARE(KeMediaPlaybackList::secondsOf(clock), seconds);
    // clockOf is checked only on positive three-part rows, because 0 stands for both a zero clock
    // and unreadable text.
    if (seconds > 0 && clock.count(':') == 2)
        QCOMPARE(KeMediaPlaybackList::clockOf(seconds), clock);
}

QTEST_MAIN(TestMediaLists)
#include "tst_medialists.moc"
