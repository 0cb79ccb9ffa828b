/*
 * Tests how StudentData turns launch text into its fields, and how KeLaunchFile reads that text
 * from a folder's courware.ini. Launch text is a lesson JSON document and a connection JSON
 * document joined by "###". The helpers build both documents, join them, patch one key of the
 * lesson's data object, and flatten a parsed StudentData into a map. Data-driven rows can then
 * list only the fields they check. Settings files and launch folders live under the home directory
 * that TestEnv provides.
 */
#include <kelaunchfile.h>
#include <studentdata.h>

#include <testenv.h>

#include <QtTest>

namespace {

// The lesson document as the client writes it (indented JSON is fine too).
QJsonObject lessonDocument()
{
    // Ids are JSON numbers here. The parse rows below replace them in the raw text to probe
    // integer handling.
    QJsonObject teacher { { "headPicture", "http://127.0.0.1/t.png" }, { "mobileNo", "13900000000" },
        { "realName", "王老师" }, { "teacherId", 900000506 } };
    // A single roster entry. Its id matches the connection's "id" string, and the "empty id" row
    // shows that id gates the lesson fields.
    QJsonObject student { { "functionSwitch", "" }, { "headPicture", "http://127.0.0.1/s.png" }, { "id", 10001399 },
        { "mobileNo", "13800000000" }, { "realName", "小明" }, { "type", "A" } };
    // The template row expects minutes 1332, which is lessonSecondCount 79920 / 60. The time text
    // "00:26- 22:38" is expected back as the range "00:26 - 22:38".
    QJsonObject data { { "endTime", "2018-03-29 22:38:00" }, { "lessonId", 299914 }, { "lessonSecondCount", 79920 },
        { "qqSign", "abcdefg" }, { "socketFlag", 1 }, { "isMiniClass", 2 }, { "startFlag", 0 },
        { "startTime", "2018-03-29 00:26:00" }, { "student", QJsonArray { student } }, { "teacher", teacher },
        { "title", "" }, { "title_short", "299914 演示 00:26- 22:38" } };
    // The code is -1 here, yet the template row still expects every lesson field to be filled.
    return QJsonObject { { "code", -1 }, { "data", data }, { "message", "SUCCESS" }, { "result", "success" },
        { "success", true } };
}

QJsonObject connectionDocument()
{
    // Every connection value is a string, ports included. The "numeric port" row shows that a JSON
    // number for the port is not accepted.
    return QJsonObject { { "MD5Pwd", "pw" }, { "address", "127.0.0.1" }, { "apiVersion", "2.4" },
        { "appVersion", "6.08" }, { "deviceInfo", "dev" }, { "id", "10001399" }, { "lat", "31.2243" },
        { "lessonType", "A" }, { "lng", "121.4768" }, { "logTime", "2018-03-29 13:32:27" },
        { "mobileNo", "13900000000" }, { "port", "5122" }, { "token", "tok" }, { "lessonStatus", "1" },
        { "udpPort", "5121" }, { "userName", "xiaoming" } };
}

// The two halves use different layouts, compact and indented, so the parser must tolerate either
// on each side of "###".
QByteArray join(const QJsonObject &lesson, const QJsonObject &connection)
{
    return QJsonDocument(lesson).toJson(QJsonDocument::Compact) + "###"
        + QJsonDocument(connection).toJson(QJsonDocument::Indented);
}

// toObject() hands back a copy, so the edited data object must be inserted back into the lesson
// before it is returned.
QJsonObject withData(QJsonObject lesson, const QString &key, const QJsonValue &value)
{
    QJsonObject data = lesson.value("data").toObject();
    data.insert(key, value);
    lesson.insert("data", data);
    return lesson;
}

// Reduces a parsed record to comparable values. "students" is only the roster size, and
// roomId/roomType come from m_selfStudent.
QVariantMap snapshot(const StudentData &d)
{
    return { { "address", d.m_serverAddress }, { "port", d.m_port }, { "udpPort", d.m_udpPort },
        { "tcp", d.m_isTcpProtocol }, { "token", d.m_token }, { "lessonStatus", d.m_lessonStatus }, { "lat", d.m_lat },
        { "lng", d.m_lng }, { "lessonId", d.m_lessonId }, { "title", d.m_curriculumTitle }, { "range", d.m_timeRange },
        { "minutes", d.m_lessonMinutes }, { "teacher", d.m_teacher.m_userId }, { "roomId", d.m_selfStudent.m_userId },
        { "roomType", d.m_selfStudent.m_type }, { "students", d.m_studentList.size() }, { "qqSign", d.m_qqSign } };
}

} // namespace

class TestStudentData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void rosterAndRequestValues();
    void preferredAddress();
    void launchFile_data();
    void launchFile();

private:
    // Provides home() and writeFile() for the settings and launch-folder tests.
    TestEnv m_env;
};

void TestStudentData::initTestCase()
{
    // Parse lines are informational; keep the output readable.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestStudentData::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("expected");

    const QJsonObject lesson = lessonDocument();
    const QJsonObject connection = connectionDocument();
    // Values of a record that parsing left alone: port 0, udpPort 5120, TCP on, and everything
    // else empty.
    const QVariantMap untouched { { "address", "" }, { "port", 0 }, { "udpPort", 5120 }, { "tcp", true },
        { "token", "" }, { "lessonId", "" }, { "students", 0 }, { "roomId", "" }, { "lat", "" } };

    // In the full template, the title is what remains of title_short after the lesson id and the
    // time span are removed. roomId and roomType come out as the teacher's id and "TEA".
    QTest::newRow("courseware template") << join(lesson, connection)
                                         << QVariantMap { { "address", "127.0.0.1" }, { "port", 5122 },
                                                { "udpPort", 5121 }, { "tcp", true }, { "token", "tok" },
                                                { "lessonStatus", "1" }, { "lat", "31.2243" }, { "lng", "121.4768" },
                                                { "lessonId", "299914" }, { "title", "演示" },
                                                { "range", "00:26 - 22:38" }, { "minutes", 1332 },
                                                { "teacher", "900000506" }, { "roomId", "900000506" },
                                                { "roomType", "TEA" }, { "students", 1 }, { "qqSign", "abcdefg" } };
    // A valid lesson document without the "###" separator applies nothing.
    QTest::newRow("no ###") << QJsonDocument(lesson).toJson() << untouched;
    QTest::newRow("empty text") << QByteArray() << untouched;
    QTest::newRow("not JSON") << QByteArray("hello###world") << untouched;
    // The connection part must be a JSON object; an array leaves the record untouched.
    QTest::newRow("connection is an array") << QByteArray("{}###[1,2]") << untouched;
    // Cutting 20 bytes breaks only the connection JSON. Even the valid lesson half is then not
    // applied.
    QTest::newRow("truncated connection")
        << join(lesson, connection).left(join(lesson, connection).size() - 20) << untouched;

    // A numeric port and the text "51x" both give 0 rather than the 5120 default, while the
    // address and roster still parse.
    QJsonObject numericPort = connection;
    numericPort.insert("port", 5122);
    numericPort.insert("udpPort", "51x");
    QTest::newRow("numeric port") << join(lesson,
        numericPort) << QVariantMap { { "port", 0 }, { "udpPort", 0 }, { "address", "127.0.0.1" }, { "students", 1 } };

    // With an empty connection id, the connection fields are kept but every lesson field stays
    // empty.
    QJsonObject noId = connection;
    noId.insert("id", "");
    QTest::newRow("empty id") << join(lesson, noId)
                              << QVariantMap { { "address", "127.0.0.1" }, { "port", 5122 }, { "token", "tok" },
                                     { "lessonId", "" }, { "title", "" }, { "students", 0 }, { "roomId", "" },
                                     { "qqSign", "" } };

    // An empty roster leaves roomId and roomType empty even though the teacher is still read.
    QTest::newRow("no students") << join(withData(lesson, "student", QJsonArray()), connection)
                                 << QVariantMap { { "teacher", "900000506" }, { "roomId", "" }, { "roomType", "" },
                                        { "students", 0 }, { "lessonId", "299914" } };

    // Spaces and hyphens inside the remaining title are dropped: "数学 思维 a-b" becomes "数学思维ab".
    QTest::newRow("title with spaces inside")
        << join(withData(lesson, "title_short", "299914 数学 思维 a-b 00:26-22:38"), connection)
        << QVariantMap { { "title", "数学思维ab" } };
    // socketFlag 2 switches the record to UDP.
    QTest::newRow("UDP mode") << join(withData(lesson, "socketFlag", 2), connection)
                              << QVariantMap { { "tcp", false } };
    // Any other socketFlag value, 3 for example, leaves TCP on.
    QTest::newRow("unknown mode keeps TCP")
        << join(withData(lesson, "socketFlag", 3), connection) << QVariantMap { { "tcp", true } };

    // Ids outgrow 32 bits and even the exact range of a double.
    QByteArray bigLesson = join(lesson, connection);
    // 9007199254740993 is 2^53+1, which a double cannot hold. The exact string shows the id is not
    // rounded. The replace also hits the title's id prefix, which is still stripped.
    bigLesson.replace("299914", "9007199254740993");
    QTest::newRow("64-bit lesson id") << bigLesson
                                      << QVariantMap { { "lessonId", "9007199254740993" }, { "title", "演示" } };
    QByteArray bigTeacher = join(lesson, connection);
    // 4294967297 is 2^32+1. Only teacherId contains 900000506, and roomId follows the teacher's
    // id.
    bigTeacher.replace("900000506", "4294967297");
    QTest::newRow("64-bit teacher id") << bigTeacher
                                       << QVariantMap { { "teacher", "4294967297" }, { "roomId", "4294967297" } };

    QByteArray hugeId = join(lesson, connection);
    // Numbers outside the 64-bit integer range become "0" instead of failing the whole parse.
    hugeId.replace("\"lessonId\":299914", "\"lessonId\":6.2991e91");
    hugeId.replace("\"teacherId\":900000506", "\"teacherId\":-1e300");
    QTest::newRow("ids beyond 64 bits") << hugeId
                                        << QVariantMap { { "lessonId", "0" }, { "teacher", "0" }, { "students", 1 } };
    QByteArray fractionId = join(lesson, connection);
    // A fractional id is truncated: 299914.7 gives "299914".
    fractionId.replace("\"lessonId\":299914", "\"lessonId\":299914.7");
    QTest::newRow("id with a fraction") << fractionId << QVariantMap { { "lessonId", "299914" } };

    // An empty lat and a missing lng both become "0".
    QJsonObject noPosition = connection;
    noPosition.insert("lat", "");
    noPosition.remove("lng");
    QTest::newRow("empty position") << join(lesson, noPosition) << QVariantMap { { "lat", "0" }, { "lng", "0" } };

    // Unlike the truncated-connection row, a broken lesson half still lets the connection fields
    // apply.
    QTest::newRow("lesson document malformed")
        << QByteArray("{\"data\":{\"lessonId\":1,###") + QJsonDocument(connection).toJson()
        << QVariantMap { { "address", "127.0.0.1" }, { "port", 5122 }, { "lessonId", "" }, { "students", 0 },
               { "title", "" } };
    // Without a "data" object, only the connection fields are set.
    QTest::newRow("lesson document without data")
        << join(QJsonObject { { "code", 0 } }, connection) << QVariantMap { { "port", 5122 }, { "lessonId", "" } };
    // Unusable times give the range " - " and 0 minutes. The time text then stays in the title
    // with its spaces and hyphen removed.
    QTest::newRow("bad times") << join(withData(withData(lesson, "startTime", "soon"), "endTime", 7), connection)
                               << QVariantMap { { "range", " - " }, { "minutes", 0 }, { "title", "演示00:2622:38" } };
    // Only the first two "###" pieces are read; extra pieces change nothing.
    QTest::newRow("further pieces ignored")
        << join(lesson, connection) + "###garbage###more" << QVariantMap { { "port", 5122 }, { "students", 1 } };

    // What the client's courseware template writes: the title's Chinese word
    // as GBK bytes. Read as UTF-8 it becomes replacement characters; nothing else suffers.
    QByteArray gbk = join(lesson, connection);
    // The UTF-8 title bytes are swapped for the raw bytes the template writes. Only the title is
    // affected, so it is left out of the expected map.
    gbk.replace(QStringLiteral("演示").toUtf8(), QByteArray("\xd1\xdd\xca\xbe"));
    QTest::newRow("GBK bytes in the title")
        << gbk
        << QVariantMap { { "port", 5122 }, { "lessonId", "299914" }, { "students", 1 }, { "roomId", "900000506" } };
}

void TestStudentData::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, expected);
    StudentData data;
    // The text is decoded as UTF-8 before parsing, exactly as a launch file's contents would be.
    data.parseLaunchText(QString::fromUtf8(text));
    const QVariantMap got = snapshot(data);
    // Only the keys a row lists are checked. Each side carries the key name, so a failure message
    // names the field. A missing snapshot key would compare as an empty string.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(got.value(it.key()).toString() + " <" + it.key(), it.value().toString() + " <" + it.key());
}

// Adds a second student so the roster order and the per-student defaults can be checked.
void TestStudentData::rosterAndRequestValues()
{
    QJsonObject lesson = lessonDocument();
    QJsonObject second { { "headPicture", "h2" }, { "id", 10001400 }, { "mobileNo", "m2" }, { "realName", "小红" },
        { "type", "B" } };
    QJsonArray students = lesson.value("data")["student"].toArray();
    students.append(second);
    lesson = withData(lesson, "student", students);

    StudentData data;
    data.parseLaunchText(QString::fromUtf8(join(lesson, connectionDocument())));
    QCOMPARE(data.m_studentList.size(), 2);
    QCOMPARE(data.m_studentList.at(0).m_userId, QStringLiteral("10001399"));
    QCOMPARE(data.m_studentList.at(0).m_realName, QStringLiteral("小明"));
    // Camera and microphone default to "1" because the lesson document sets neither.
    QCOMPARE(data.m_studentList.at(0).m_camera, QStringLiteral("1"));
    QCOMPARE(data.m_studentList.at(0).m_microphone, QStringLiteral("1"));
    QCOMPARE(data.m_studentList.at(1).m_type, QStringLiteral("B"));
    QCOMPARE(data.m_teacher.m_realName, QStringLiteral("王老师"));
    QCOMPARE(data.m_teacher.m_type, QString());
    QCOMPARE(data.m_md5Pwd, QStringLiteral("pw"));
    QCOMPARE(data.m_userName, QStringLiteral("xiaoming"));
    QCOMPARE(data.m_logTime, QStringLiteral("2018-03-29 13:32:27"));
    QCOMPARE(data.m_deviceInfo, QStringLiteral("dev"));
    QCOMPARE(data.m_mobileNo, QStringLiteral("13900000000"));
    QCOMPARE(data.m_lessonType, QStringLiteral("A"));

    // requestValues() is static and reflects the most recent parse, so it is read after
    // parseLaunchText.
    const StudentData::RequestValues &r = StudentData::requestValues();
    QCOMPARE(r.token, QStringLiteral("tok"));
    QCOMPARE(r.apiVersion, QStringLiteral("2.4"));
    QCOMPARE(r.appVersion, QStringLiteral("6.08"));
    QCOMPARE(r.lessonId, QStringLiteral("299914"));
    // selfId is the last roster entry's id, not the connection's "id" of 10001399.
    QCOMPARE(r.selfId, QStringLiteral("10001400")); // the last student
    QCOMPARE(r.isMiniClass, 2);

    // Initial values of a fresh record.
    const StudentData fresh;
    // Checks that a fresh record's system info holds neither a '#' nor a newline, and that its
    // device info is filled.
    QVERIFY(!fresh.m_sysInfo.contains(QLatin1Char('#')) && !fresh.m_sysInfo.contains(QLatin1Char('\n')));
    QVERIFY(!fresh.m_deviceInfo.isEmpty());
    QCOMPARE(fresh.m_statusOne, QStringLiteral("1"));
    QCOMPARE(fresh.m_statusTwo, QStringLiteral("0"));
}

void TestStudentData::preferredAddress()
{
    // The path must sit under the TestEnv home, so the files written here are the ones StudentData
    // reads.
    const QString settings = StudentData::settingsPath();
    QVERIFY(settings.startsWith(m_env.home() + QStringLiteral("/Documents/Kelo/temp/")));
    const QByteArray text = join(lessonDocument(), connectionDocument());

    // A chosen address without lost items does not count.
    m_env.writeFile(QStringLiteral("Documents/Kelo/temp/stuconfig.ini"), "[SelectItem]\nipitem=127.0.0.9\n");
    {
        StudentData data;
        data.parseLaunchText(QString::fromUtf8(text));
        QCOMPARE(data.m_serverAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(data.m_preferredAddress, QStringLiteral("127.0.0.1"));
    }
    // Removing the file gives the next block a fresh settings file.
    QFile::remove(settings);
    m_env.writeFile(QStringLiteral("Documents/Kelo/temp/stuconfig.ini"),
        "[ItemLost]\n127.0.0.1=3\n[SelectItem]\nipitem=127.0.0.9\n");
    {
        StudentData data;
        // lostItemKeys() lists the keys under [ItemLost], here the single key 127.0.0.1.
        QCOMPARE(StudentData::lostItemKeys(), QStringList { "127.0.0.1" });
        data.parseLaunchText(QString::fromUtf8(text));
        // Once lost items exist, the SelectItem address replaces the connection's 127.0.0.1.
        QCOMPARE(data.m_serverAddress, QStringLiteral("127.0.0.9"));
    }
    QFile::remove(settings);
}

void TestStudentData::launchFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");

    // The setup values are: "none" creates nothing, "folder" creates an empty folder, "directory"
    // puts a directory where courware.ini should be, and "file" writes the content. The line
    // column is the expected failure text, with %1 standing for the folder.
    QTest::newRow("no folder") << "none" << QByteArray() << int(KeLaunchFile::Status::NoFolder)
                               << "Dir: %1 does not existed"
                               << "";
    QTest::newRow("no file") << "folder" << QByteArray() << int(KeLaunchFile::Status::NoFile)
                             << "File: %1courware.ini does not existed"
                             << "";
    QTest::newRow("not readable") << "directory" << QByteArray() << int(KeLaunchFile::Status::CannotOpen)
                                  << "Open file: %1courware.ini failed."
                                  << "";
    QTest::newRow("empty") << "file" << QByteArray() << int(KeLaunchFile::Status::Empty) << "backData.length() < 1"
                           << "";
    QTest::newRow("UTF-8") << "file" << QStringLiteral("{\"t\":\"演示\"}###{}").toUtf8()
                           << int(KeLaunchFile::Status::Ok) << "" << QStringLiteral("{\"t\":\"演示\"}###{}");
    // Each invalid byte, 0xff and 0xfe, becomes one U+FFFD, and the rest of the text is kept.
    QTest::newRow("not UTF-8") << "file" << QByteArray("a\xff\xfe b") << int(KeLaunchFile::Status::Ok) << ""
                               << QStringLiteral("a\uFFFD\uFFFD b");
}

void TestStudentData::launchFile()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, line);
    QFETCH(QString, text);

    // Each row gets its own folder, named after its data tag, so no row sees another row's files.
    const QString folder = m_env.home() + QStringLiteral("/launch/%1/").arg(QTest::currentDataTag());
    if (setup != QLatin1String("none"))
        QDir().mkpath(folder);
    if (setup == QLatin1String("directory"))
        QDir().mkpath(folder + QStringLiteral("courware.ini"));
    if (setup == QLatin1String("file")) {
        QFile f(folder + QStringLiteral("courware.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const KeLaunchFile file = KeLaunchFile::read(folder);
    QCOMPARE(int(file.status), status);
    // The expected failure line embeds the folder path, including its trailing slash, wherever the
    // row has %1.
    QCOMPARE(file.failureLine, line.contains(QLatin1String("%1")) ? line.arg(folder) : line);
    QCOMPARE(file.text, text);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStudentData)
#include "tst_studentdata.moc"
