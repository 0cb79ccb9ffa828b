// From the lesson page to a running classroom, as a student meets it: the
// real kelostudent, signed in against the sandbox, enters lessons, plays a
// recording and opens courseware through its lesson UI type, while the
// stand-in programs record what they were started with.

#include <accountservice.h>
#include <lessonservice.h>
#include <loguploadservice.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A launch file holds two JSON documents joined by "###": this returns the part after the marker,
// the connection block, and lessonOf returns the part before it, the lesson block.
QJsonObject connectionOf(const QByteArray &file) { return QJsonDocument::fromJson(file.mid(file.indexOf("###") + 3)).object(); }
QJsonObject lessonOf(const QByteArray &file) { return QJsonDocument::fromJson(file.left(file.indexOf("###"))).object(); }

} // namespace

class TestEnterLesson : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fromTheLessonPage();

private:
    // Runs the client with tests/client/scripts/enterlesson.qml, %1.. filled in.
    int runClient(const QStringList &args);
    QList<QJsonObject> starts(const QString &name) const;

    // Gives the run its own home and app directory, so the Documents/Kelo paths and standin.log
    // checked below sit under m_env.home().
    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestEnterLesson::initTestCase()
{
    // Drops the sandbox's own log lines so that only test output is printed.
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    // Runs only once start has succeeded, because QVERIFY ends the whole case at the first
    // failure.
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    // The client and the programs it starts, side by side as installed.
    for (const char *program : {"kelostudent", "duoroom", "auditroom", "rewindoOld", "roomviewOld"})
        QVERIFY2(QFile::copy(TestEnv::binDir() + "/" + program, m_env.appDir() + "/" + program), program);
}

// Returns -3 when the script source cannot be read, -1 when the client hangs past 60 s, -2 when a
// QML warning was printed, and otherwise the client's exit code.
int TestEnterLesson::runClient(const QStringList &args)
{
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/client/scripts/enterlesson.qml"));
    if (!source.open(QIODevice::ReadOnly))
        return -3;
    QString text = QString::fromUtf8(source.readAll());
    // Each QString::arg call fills the lowest-numbered placeholder still left. With args {"7",
    // "9"}, "7" replaces %1 and then "9" replaces %2.
    for (const QString &arg : args)
        text = text.arg(arg);
    const QString path = m_env.writeFile(QStringLiteral("script.qml"), text.toUtf8());
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and the software Quick backend let the client run without a display
    // or GPU.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("HOME", m_env.home());
    env.insert("KE_AUTOMATION", path);
    env.insert("KE_STANDIN_LOG", m_env.home() + "/standin.log");
    env.insert("KE_STANDIN_MS", "500");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(m_env.home());
    // Merges stderr into stdout, so QML warnings turn up in the single readAll below.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(m_env.appDir() + "/kelostudent", QStringList());
    // After a hang, the process is killed and then waited for, so that readAll can still return
    // its tail for the warning.
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
        qWarning() << "client hung:" << client.readAll().right(3000);
        return -1;
    }
    const QByteArray out = client.readAll();
    if (client.exitCode() != 0 || out.contains("qrc:/") || out.contains("script.qml:"))
        qWarning().noquote() << QString::fromUtf8(out.right(6000));
    // Output naming qrc:/ or the script counts as a QML warning and fails the run even when the
    // exit code is 0.
    if (out.contains("qrc:/") || out.contains("script.qml:")) // a QML warning
        return -2;
    return client.exitCode();
}

QList<QJsonObject> TestEnterLesson::starts(const QString &name) const
{
    QList<QJsonObject> out;
    // Each line is parsed as JSON. Blank or partial lines give an empty object with no name, so
    // they never match.
    for (const QByteArray &line : fileBytes(m_env.home() + "/standin.log").split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("name").toString() == name)
            out << o;
    }
    return out;
}

void TestEnterLesson::fromTheLessonPage()
{
    const QDateTime now = QDateTime::currentDateTime();
    LessonService::Lesson open, recorded, ended;
    for (const LessonService::Lesson &l : m_sandbox.lessons().lessons()) {
        // A lesson is open when its status is 0, it starts no more than 1800 s from now and it has
        // not yet ended. For example, a 45-minute lesson that began 20 minutes ago ends 25 minutes
        // from now, so it qualifies. A lessonId of 0 means no lesson has been picked yet, so the
        // first match is the one kept.
        if (!open.lessonId && l.lessonStatus == 0 && l.start <= now.addSecs(1800) && l.start.addSecs(l.minutes * 60) > now)
            open = l;
        if (!recorded.lessonId && l.lessonStatus == 1 && l.hasRecord == 1)
            recorded = l;
        if (!ended.lessonId && l.lessonStatus == 1 && l.hasRecord == 0)
            ended = l;
    }
    QVERIFY(open.lessonId && recorded.lessonId && ended.lessonId);

    // The five values fill %1 to %5 of enterlesson.qml, in this order.
    QCOMPARE(runClient({ QString::number(open.lessonId), QString::number(recorded.lessonId), recorded.subjectName,
                 recorded.teacherName, QString::number(ended.lessonId) }),
        0);

    // The classroom, twice, with the launch file of the lesson; the server
    // name went through the resolver to the loopback classroom server.
    QTRY_COMPARE(starts("duoroom").size(), 2);
    const QByteArray file = QByteArray::fromBase64(
        starts("duoroom").value(0).value("files").toObject().value("stutemp.ini").toString().toLatin1());
    // The file on disk is the one the second entry wrote, and the classroom read it whole.
    QCOMPARE(QByteArray::fromBase64(starts("duoroom").value(1).value("files").toObject().value("stutemp.ini").toString().toLatin1()),
             fileBytes(m_env.home() + "/Documents/Kelo/temp/stutemp.ini"));
    const QJsonObject connection = connectionOf(file);
    QCOMPARE(connection.value("address").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(connection.value("port").toString(), QStringLiteral("5122"));
    QCOMPARE(connection.value("udpPort").toString(), QStringLiteral("5120"));
    QCOMPARE(connection.value("id").toString(), QStringLiteral("10086"));
    QCOMPARE(connection.value("userName").toString(), QString::fromLatin1(AccountService::kDemoMobile));
    QCOMPARE(connection.value("MD5Pwd").toString(),
             QString::fromLatin1(QCryptographicHash::hash("kelo2026", QCryptographicHash::Md5).toHex()));
    QVERIFY(!file.contains("kelo2026"));
    // The lesson block of the first launch names the open lesson.
    QCOMPARE(lessonOf(file).value("data").toObject().value("lessonId").toVariant().toLongLong(), open.lessonId);
    QVERIFY(starts("auditroom").isEmpty());

    // The player, with its ten arguments and the files it reads.
    QCOMPARE(starts("rewindoOld").size(), 1);
    // Arguments 1, 6 and 8 are not checked.
    const QJsonArray args = starts("rewindoOld").value(0).value("arguments").toArray();
    QCOMPARE(args.size(), 10);
    QCOMPARE(args.at(0).toString(), QString::number(recorded.lessonId));
    const QString folder = m_env.home() + "/Documents/Kelo/" + recorded.start.toString("yyyyMM") + "/"
                           + QString::number(recorded.lessonId);
    // Argument 3 is the hex of the UTF-8 recording folder, which is home/Documents/Kelo/ followed
    // by the lesson's start month as yyyyMM and then its id.
    QCOMPARE(QByteArray::fromHex(args.at(3).toString().toLatin1()), folder.toUtf8());
    QCOMPARE(QByteArray::fromHex(args.at(2).toString().toLatin1()),
             (QStringLiteral("【编号%1】 %2/第1讲 %3").arg(recorded.lessonId).arg(recorded.subjectName, recorded.teacherName)).toUtf8());
    // Argument 4 names a file inside that folder, which must be larger than 1 KiB.
    QVERIFY(QFileInfo(folder + "/" + args.at(4).toString()).size() > 1024);
    QCOMPARE(args.at(5).toString(), QStringLiteral("STU"));
    QCOMPARE(args.at(7).toString(), QStringLiteral("2.4"));
    QCOMPARE(args.at(9).toString(), QString::fromLatin1(AccountService::kDemoMobile));

    // The courseware viewer, with its launch file.
    QCOMPARE(starts("roomviewOld").size(), 1);
    const QByteArray courseware = QByteArray::fromBase64(
        starts("roomviewOld").value(0).value("files").toObject().value("courware.ini").toString().toLatin1());
    // The courseware launch file carries the recorded lesson, and its MD5Pwd matches the
    // classroom's.
    QCOMPARE(lessonOf(courseware).value("data").toObject().value("lessonId").toVariant().toLongLong(), recorded.lessonId);
    QCOMPARE(connectionOf(courseware).value("MD5Pwd").toString(), connection.value("MD5Pwd").toString());
    QVERIFY(!courseware.contains("kelo2026"));

    // The day's log: written through the sign-in and the entries, sent to the
    // log service on exit under the lesson and the user, then deleted.
    QJsonObject upload;
    // Picks the upload whose text holds the client's start line. If several do, the last one wins.
    for (const QJsonValue &v : m_sandbox.logUploads().uploads()) {
        if (v.toObject().value("text").toString().contains("Begin to run kelostudent."))
            upload = v.toObject();
    }
    QVERIFY(!upload.isEmpty());
    // The upload's lessonId field joins the open lesson's id and the demo mobile with "_".
    QCOMPARE(upload.value("lessonId").toString(),
             QString::number(open.lessonId) + "_" + QString::fromLatin1(AccountService::kDemoMobile));
    QCOMPARE(upload.value("appVersion").toString(), QStringLiteral("6.08.01.131"));
    QVERIFY(!upload.value("token").toString().isEmpty()); // signed in by then
    const QString text = upload.value("text").toString();
    QVERIFY(text.contains(" , , Line: 0, Content: KeAccountManager::login"));
    QVERIFY2(text.contains(QString::number(open.lessonId)), qPrintable(text.right(3000)));
    QVERIFY(!text.contains("kelo2026"));
    QVERIFY2(!text.contains(upload.value("token").toString()), qPrintable(upload.value("token").toString()));
    // The day's log file, named kelostudent_ followed by today's yyyy-MM-dd, must be gone from the
    // app directory after the upload.
    QVERIFY(!QFile::exists(m_env.appDir() + "/kelostudent_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
}

QTEST_MAIN(TestEnterLesson)
#include "tst_enterlesson.moc"
