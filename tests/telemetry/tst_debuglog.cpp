// The daily debug log: its lines, its file names, the upload name, and the
// upload against the sandbox's log service on loopback.

#include <debuglog.h>
#include <loguploadservice.h>
#include <sandboxserver.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Reads the whole file in one go; if the file is missing, the open fails and readAll gives empty
// bytes, so tests that care whether a file exists check QFile::exists themselves.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncate replaces any earlier content. A failed QVERIFY only returns from this helper: the
// failure is recorded, but the calling test carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Calls the handler directly with an empty context, so each line reads ", , Line: 0, Content:
// <message>" after its timestamp, as the lineText rows show.
void debug(const QString &message)
{
    DebugLog::handleMessage(QtDebugMsg, QMessageLogContext(), message);
}

} // namespace

// Every case shares the one DebugLog instance and one sandbox server. init gives each case a new
// folder and resets the upload settings, and cleanup waits for background uploads before that
// folder is removed.
class TestDebugLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lineText_data();
    void lineText();
    void timeStampedLine();
    void fileNames_data();
    void fileNames();
    void redaction_data();
    void redaction();
    void clientUploadName_data();
    void clientUploadName();
    void classroomUploadName_data();
    void classroomUploadName();
    void signatureOverRawQuery();

    void handlerWritesTheFile();
    void uploadOutcomes_data();
    void uploadOutcomes();
    void startupUploadsEarlierLogs();
    void startupKeepsLinesWhenUploadFails();
    void exitUploadWhileThreadsWrite();
    // Last: it ends the main loop of this process, as a program's exit does.
    void uploadAfterMainLoopEnded();

private:
    // The program file never has to exist; only its path matters, because the log file names are
    // built from it.
    QString exePath() const { return m_dir->filePath(QStringLiteral("prog.exe")); }
    // Given the fileNames rows, this is "prog_<yyyy-MM-dd>.log" in the same temporary folder.
    QString today() const { return DebugLog::logFilePath(exePath(), QDate::currentDate()); }
    DebugLogUpload values(const QString &token = QStringLiteral("tok")) const;

    // Started once for the whole run. Its logUploads() counts attempts and keeps the uploads it
    // accepted, which tests compare before and after.
    SandboxServer m_sandbox;
    // Replaced by init for each case, so log files from one case never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDebugLog::initTestCase()
{
    // Makes standard paths resolve to test locations instead of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    m_sandbox.setLogSink([](const std::string &) {});
    // Port 0 lets the system pick a free port; values() reads the resulting base URL back.
    QVERIFY(m_sandbox.start(0));
}

void TestDebugLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Some cases switch the sandbox to Fail or Stall, so each case starts from Success again.
    m_sandbox.logUploads().setAnswer(LogUploadService::Answer::Success);
    // A generous 10 s default. uploadOutcomes lowers it to 400 ms for its Stall row.
    DebugLog::instance()->setUploadTimeout(10000);
    DebugLog::instance()->setUploadValues(values());
}

void TestDebugLog::cleanup()
{
    // Uploads started by open() or uploadTodayDetached() run in the background and must finish
    // before the folder they read from is deleted.
    QVERIFY(DebugLog::instance()->waitForUploads(30000));
    // Close the file before its folder goes.
    DebugLogUpload nowhere;
    // An address other than the sandbox's, so the closing call below cannot change the sandbox's
    // counts seen by the next case.
    nowhere.address = QStringLiteral("http://127.0.0.1:9/none");
    DebugLog::instance()->setUploadValues(nowhere);
    // The path does not exist, and the "no file sends nothing" row shows that such a call makes no
    // request, so here it only releases today's file.
    DebugLog::instance()->doUpgrade_LocalLogInfo_To_Server_Once(m_dir->filePath(QStringLiteral("none")));
}

DebugLogUpload TestDebugLog::values(const QString &token) const
{
    DebugLogUpload v;
    // These fixed values reappear in signatureOverRawQuery's expected query and in the fields that
    // uploadOutcomes checks on the server side.
    v.address = QString::fromStdString(m_sandbox.baseUrl()) + QStringLiteral("/log/logUpload");
    v.apiVersion = QStringLiteral("2.4");
    v.appVersion = QStringLiteral("6.08.01.131");
    v.token = token;
    v.lessonId = QStringLiteral("12345_13800138000");
    return v;
}

void TestDebugLog::lineText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QString>("expected");

    // Debug lines are "file, function, Line: n, Content: text". With an empty context, file and
    // function are empty and the line is 0.
    QTest::newRow("debug") << int(QtDebugMsg) << "x" << false << ", , Line: 0, Content: x";
    QTest::newRow("debug with context") << int(QtDebugMsg) << "x" << true << "a.cpp, f(), Line: 7, Content: x";
    // Warnings produce a null string, which callers take to mean "write nothing".
    QTest::newRow("warning: not written") << int(QtWarningMsg) << "w" << false << QString();
    // Other kinds read "Kind: text  file  line  function", with two spaces between parts. With an
    // empty context, "boom" is followed by two spaces, an empty file, two spaces, "0", two spaces
    // and an empty function.
    QTest::newRow("critical") << int(QtCriticalMsg) << "boom" << false << "Critical: boom    0  ";
    QTest::newRow("critical with context") << int(QtCriticalMsg) << "boom" << true << "Critical: boom  a.cpp  7  f()";
    QTest::newRow("fatal") << int(QtFatalMsg) << "end" << false << "Fatal: end    0  ";
    QTest::newRow("info") << int(QtInfoMsg) << "note" << true << "Info: note  a.cpp  7  f()";
    // The message must go through unchanged: if it were used as a QString::arg pattern, "%1" and
    // "%2" would be replaced.
    QTest::newRow("percent signs stay") << int(QtDebugMsg) << "100% %1 %2 %L3" << false
                                        << ", , Line: 0, Content: 100% %1 %2 %L3";
    QTest::newRow("percent in critical") << int(QtCriticalMsg) << "%1%2" << true << "Critical: %1%2  a.cpp  7  f()";
    QTest::newRow("chinese") << int(QtDebugMsg) << QStringLiteral("课程已结束") << false
                             << QStringLiteral(", , Line: 0, Content: 课程已结束");
}

void TestDebugLog::lineText()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, withContext);
    QFETCH(QString, expected);
    const QMessageLogContext context
        = withContext ? QMessageLogContext("a.cpp", 7, "f()", "default") : QMessageLogContext();
    const QString text = DebugLog::lineText(QtMsgType(type), context, message);
    QCOMPARE(text, expected);
    // QCOMPARE treats null and empty QStrings as equal, so this line is what makes the warning row
    // require a null result.
    QCOMPARE(text.isNull(), expected.isNull());
}

void TestDebugLog::timeStampedLine()
{
    // fileLine puts "yyyy-MM-dd hh:mm:ss " in front of lineText's result, and stays null for kinds
    // that lineText skips.
    const QDateTime at(QDate(2019, 5, 20), QTime(10, 0, 0));
    QCOMPARE(DebugLog::fileLine(at, QtDebugMsg, QMessageLogContext(), QStringLiteral("x")),
        QStringLiteral("2019-05-20 10:00:00 , , Line: 0, Content: x"));
    QVERIFY(DebugLog::fileLine(at, QtWarningMsg, QMessageLogContext(), QStringLiteral("x")).isNull());
}

void TestDebugLog::fileNames_data()
{
    QTest::addColumn<QString>("exePath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // The name is the program's file name up to its first dot, then "_", the date and ".log",
    // placed in the program's own folder. Dots in folder names ("a.b", "kelostudent.exe") play no
    // part.
    QTest::newRow("windows name") << "/opt/kelo/kelostudent.exe"
                                  << "kelostudent_2019-05-20.log"
                                  << "/opt/kelo/kelostudent_2019-05-20.log";
    QTest::newRow("no extension") << "/opt/kelo/roomview"
                                  << "roomview_2019-05-20.log"
                                  << "/opt/kelo/roomview_2019-05-20.log";
    QTest::newRow("up to the first dot") << "/opt/a.b/kelo.v2.exe"
                                         << "kelo_2019-05-20.log"
                                         << "/opt/a.b/kelo_2019-05-20.log";
    QTest::newRow("folder named like the program") << "/opt/kelostudent.exe/kelostudent.exe"
                                                   << "kelostudent_2019-05-20.log"
                                                   << "/opt/kelostudent.exe/kelostudent_2019-05-20.log";
}

void TestDebugLog::fileNames()
{
    QFETCH(QString, exePath);
    QFETCH(QString, name);
    QFETCH(QString, path);
    const QDate day(2019, 5, 20);
    // logFileName takes only the file name, while logFilePath takes the full path and keeps the
    // folder.
    QCOMPARE(DebugLog::logFileName(QFileInfo(exePath).fileName(), day), name);
    QCOMPARE(DebugLog::logFilePath(exePath, day), path);
}

void TestDebugLog::redaction_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // The value after token, sign, password, MD5Pwd, appKey, channelKey or miniClassToken becomes
    // "***". This holds after "=", after ": " and inside quoted JSON, for every occurrence; the
    // rest of the text is kept.
    QTest::newRow("query") << "GET /x?token=abc123&lessonId=9"
                           << "GET /x?token=***&lessonId=9";
    QTest::newRow("every occurrence") << "token=a&sign=B1&token=c"
                                      << "token=***&sign=***&token=***";
    QTest::newRow("json") << R"({"token":"t-1","password":"kelo2026","MD5Pwd":"9f8e"})"
                          << R"({"token":"***","password":"***","MD5Pwd":"***"})";
    QTest::newRow("keys and mixed case") << "appKey=K1 channelKey: k2 miniClassToken=m3"
                                         << "appKey=*** channelKey: *** miniClassToken=***";
    // These words appear without a following separator and value, so they stay as they are.
    QTest::newRow("plain text stays") << QStringLiteral("token已失效，请重新登录 keyboard sign in")
                                      << QStringLiteral("token已失效，请重新登录 keyboard sign in");
    QTest::newRow("other fields stay") << "lessonId=12&userName=stu"
                                       << "lessonId=12&userName=stu";
}

void TestDebugLog::redaction()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(DebugLog::redact(message), expected);
}

void TestDebugLog::clientUploadName_data()
{
    // An empty QByteArray writes an empty file, which is a different case from "-", where no file
    // is written at all.
    QTest::addColumn<QByteArray>("launchFile"); // "-" for none
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("expected");
    // The fallback is "<name>_yyyy_MM_dd_hhmmss_<name>" built from the time passed in: "stu" at
    // 2019-05-20 10:00:00 gives this value.
    const QString fallback = QStringLiteral("stu_2019_05_20_100000_stu");
    QTest::newRow("no folder") << QByteArray("-") << false << fallback;
    QTest::newRow("no file") << QByteArray("-") << true << fallback;
    QTest::newRow("empty file") << QByteArray() << true << fallback;
    // Only the JSON before "###" is read. Its data.lessonId, here 12345, gives "12345_stu".
    QTest::newRow("lesson id") << QByteArray(R"({"data":{"lessonId":12345}}###{"address":"x"})") << true << "12345_stu";
    QTest::newRow("no second piece") << QByteArray(R"({"data":{"lessonId":77}})") << true << "77_stu";
    // A "data" object with no lessonId gives 0, not the fallback.
    QTest::newRow("data without lesson id") << QByteArray(R"({"data":{}}###{})") << true << "0_stu";
    QTest::newRow("not json") << QByteArray("garbage###{}") << true << fallback;
}

void TestDebugLog::clientUploadName()
{
    QFETCH(QByteArray, launchFile);
    QFETCH(bool, folder);
    QFETCH(QString, expected);
    const QString documents = m_dir->filePath(QStringLiteral("Documents"));
    // The "no folder" row also writes no file, because its launchFile is "-".
    if (folder)
        QVERIFY(QDir().mkpath(documents + QStringLiteral("/Kelo/temp")));
    if (launchFile != "-")
        writeBytes(documents + QStringLiteral("/Kelo/temp/stutemp.ini"), launchFile);
    const QDateTime now(QDate(2019, 5, 20), QTime(10, 0, 0));
    // This overload looks for the launch file under the given documents folder, at
    // Kelo/temp/stutemp.ini.
    QCOMPARE(DebugLog::doGetLessonID(QStringLiteral("stu"), documents, now), expected);
}

void TestDebugLog::classroomUploadName_data()
{
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("expected");
    // The launch lesson id is used after trimming. With "1" the kept id is used instead, also
    // trimmed. With an empty launch id the row expects the time-based fallback even though a kept
    // id is given.
    QTest::newRow("launch lesson, trimmed") << " 299914 "
                                            << "1"
                                            << "299914_stu";
    QTest::newRow("kept lesson") << "1"
                                 << " 555 "
                                 << "555_stu";
    QTest::newRow("neither") << ""
                             << "7"
                             << "stu_2019_05_20_100000_stu";
}

void TestDebugLog::classroomUploadName()
{
    QFETCH(QString, lessonId);
    QFETCH(QString, kept);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2019, 5, 20), QTime(10, 0, 0));
    QCOMPARE(DebugLog::doGetLessonID(lessonId, kept, QStringLiteral("stu"), now), expected);
}

void TestDebugLog::signatureOverRawQuery()
{
    // The token carries a space, "&" and "=", and the lesson id carries non-ASCII text, so the raw
    // and encoded queries differ.
    DebugLogUpload v = values(QStringLiteral("a b&c=d"));
    v.lessonId = QStringLiteral("1_小明");
    const QDateTime now(QDate(2019, 5, 20), QTime(10, 0, 0));
    // The fields go in alphabetical order. The timestamp is yyyyMMddhhmmss, and with false the
    // values are left unencoded.
    const QString raw = DebugLog::uploadQuery(v, now, false);
    QCOMPARE(raw,
        QStringLiteral("apiVersion=2.4&appVersion=6.08.01.131&lessonId=1_小明&timestamp=20190520100000"
                       "&token=a b&c=d"));
    // With true, each value is UTF-8 percent-encoded: space becomes %20, "&" %26, "=" %3D, and
    // each Chinese character three %XX bytes.
    QCOMPARE(DebugLog::uploadQuery(v, now, true),
        QStringLiteral("apiVersion=2.4&appVersion=6.08.01.131&lessonId=1_%E5%B0%8F%E6%98%8E"
                       "&timestamp=20190520100000&token=a%20b%26c%3Dd"));
    // The signature is the uppercase hex MD5 of the raw, unencoded query's UTF-8 bytes.
    QCOMPARE(DebugLog::uploadSign(raw),
        QString::fromLatin1(QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
}

void TestDebugLog::handlerWritesTheFile()
{
    DebugLog *log = DebugLog::instance();
    // open() fixes today's path from the program path and the current date.
    log->open(exePath());
    QCOMPARE(log->todayPath(), today());
    debug(QStringLiteral("hello"));
    // A message of blanks writes no line, and neither does the warning below, so five calls give
    // three lines.
    debug(QStringLiteral("   "));
    DebugLog::handleMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("a warning"));
    DebugLog::handleMessage(QtCriticalMsg, QMessageLogContext(), QStringLiteral("bad"));
    // Redaction applies to what reaches the file, here replacing both token values.
    debug(QStringLiteral("login token=secret1 and again token=secret2"));
    // Flushed line by line: the file is complete while it is open.
    const QList<QByteArray> lines = fileBytes(today()).split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the end
    QVERIFY(lines.at(0).endsWith(" , , Line: 0, Content: hello"));
    // The first 19 characters are the "yyyy-MM-dd hh:mm:ss" timestamp.
    QVERIFY(QDateTime::fromString(QString::fromLatin1(lines.at(0).left(19)), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
    QVERIFY(lines.at(1).endsWith(" Critical: bad    0  "));
    QVERIFY(lines.at(2).endsWith("Content: login token=*** and again token=***"));
    QVERIFY(lines.at(3).isEmpty());
}

void TestDebugLog::uploadOutcomes_data()
{
    QTest::addColumn<QByteArray>("content"); // "-": no file
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("fileLeft");
    // "reported" is the return value of the upload call. "attempts" counts requests the sandbox
    // saw. "fileLeft" says whether the file survives.
    QTest::newRow("success deletes") << QByteArray("line 1\nline 2\n") << int(LogUploadService::Answer::Success) << true
                                     << 1 << false;
    QTest::newRow("fail tries twice") << QByteArray("line\n") << int(LogUploadService::Answer::Fail) << false << 2
                                      << true;
    QTest::newRow("time-out fails") << QByteArray("line\n") << int(LogUploadService::Answer::Stall) << false << 2
                                    << true;
    // An empty file sends nothing and reports success, but it is not deleted.
    QTest::newRow("empty file sends nothing")
        << QByteArray() << int(LogUploadService::Answer::Success) << true << 0 << true;
    QTest::newRow("no file sends nothing")
        << QByteArray("-") << int(LogUploadService::Answer::Success) << true << 0 << false;
}

void TestDebugLog::uploadOutcomes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, answer);
    QFETCH(bool, reported);
    QFETCH(int, attempts);
    QFETCH(bool, fileLeft);

    DebugLog *log = DebugLog::instance();
    // A name with a blank and a percent sign: the file sent and deleted is this one.
    const QString path = m_dir->filePath(QStringLiteral("odd 50%20name_2019-05-20.log"));
    if (content != "-")
        writeBytes(path, content);
    log->setUploadValues(values(QStringLiteral("to ken&x=1")));
    // 400 ms is short enough that the Stall row ends in a time-out.
    log->setUploadTimeout(400);
    m_sandbox.logUploads().setAnswer(LogUploadService::Answer(answer), 1200);
    const int attemptsBefore = m_sandbox.logUploads().attempts();
    const int uploadsBefore = m_sandbox.logUploads().uploads().size();

    const bool first = log->doUpgrade_LocalLogInfo_To_Server_Once(path);
    // A second call is made only when the first reports false, so the Fail and Stall rows call
    // twice.
    const bool second = first || log->doUpgrade_LocalLogInfo_To_Server_Once(path);
    QCOMPARE(first, reported);
    QCOMPARE(second, reported);
    // QTRY_COMPARE because a stalled request may still be counted after the calls have returned.
    QTRY_COMPARE(m_sandbox.logUploads().attempts() - attemptsBefore, attempts);
    QCOMPARE(QFile::exists(path), fileLeft);
    if (fileLeft && content != "-")
        QCOMPARE(fileBytes(path), content);
    const QJsonArray uploads = m_sandbox.logUploads().uploads();
    if (answer == int(LogUploadService::Answer::Success) && attempts > 0) {
        QCOMPARE(uploads.size(), uploadsBefore + 1);
        const QJsonObject upload = uploads.last().toObject();
        QCOMPARE(upload.value("text").toString().toUtf8(), content);
        // The server sees the decoded value, so percent-encoding on the way up loses nothing.
        QCOMPARE(upload.value("token").toString(), QStringLiteral("to ken&x=1")); // encoded, signed raw
        QCOMPARE(upload.value("lessonId").toString(), QStringLiteral("12345_13800138000"));
        // fileName carries the full local path of the file that was sent.
        QCOMPARE(upload.value("fileName").toString(), path);
    } else {
        QCOMPARE(uploads.size(), uploadsBefore);
    }
}

void TestDebugLog::startupUploadsEarlierLogs()
{
    DebugLog *log = DebugLog::instance();
    const QDate day = QDate::currentDate();
    // Log files from earlier runs of this program are uploaded on open(). Another program's file
    // in the same folder is left alone.
    const QString yesterday = DebugLog::logFilePath(exePath(), day.addDays(-1));
    const QString otherProgram = m_dir->filePath(QStringLiteral("other_2019-01-01.log"));
    writeBytes(today(), "earlier run of today\n");
    writeBytes(yesterday, "yesterday\n");
    writeBytes(otherProgram, "not ours\n");
    const int uploadsBefore = m_sandbox.logUploads().uploads().size();

    log->open(exePath());
    // Written while the background upload is still running; the checks below show it lands in the
    // new file for today.
    debug(QStringLiteral("while the upload runs"));
    QVERIFY(log->waitForUploads(20000));
    debug(QStringLiteral("after it"));

    // Two uploads: today's earlier file and yesterday's.
    QCOMPARE(m_sandbox.logUploads().uploads().size(), uploadsBefore + 2);
    QVERIFY(!QFile::exists(yesterday));
    QVERIFY(QFile::exists(otherProgram));
    // The uploaded file was deleted: the day starts a fresh file, with the
    // lines of the meantime first.
    const QByteArray fresh = fileBytes(today());
    QVERIFY(!fresh.contains("earlier run of today"));
    QVERIFY(fresh.indexOf("Content: while the upload runs") >= 0);
    QVERIFY(fresh.indexOf("Content: while the upload runs") < fresh.indexOf("Content: after it"));
}

void TestDebugLog::startupKeepsLinesWhenUploadFails()
{
    DebugLog *log = DebugLog::instance();
    const QDate day = QDate::currentDate();
    const QString recent = DebugLog::logFilePath(exePath(), day.addDays(-2));
    // kKeepDays + 1 days back lies just outside the keep period.
    const QString old = DebugLog::logFilePath(exePath(), day.addDays(-DebugLog::kKeepDays - 1));
    writeBytes(today(), "earlier run of today\n");
    writeBytes(recent, "two days ago\n");
    writeBytes(old, "long ago\n");
    // Every upload fails, so each of the three files is tried twice.
    m_sandbox.logUploads().setAnswer(LogUploadService::Answer::Fail);
    const int attemptsBefore = m_sandbox.logUploads().attempts();

    log->open(exePath());
    debug(QStringLiteral("meanwhile"));
    QVERIFY(log->waitForUploads(20000));
    debug(QStringLiteral("later"));

    QCOMPARE(m_sandbox.logUploads().attempts() - attemptsBefore, 6); // three files, two tries each
    QVERIFY(QFile::exists(recent)); // tried again at the next start
    // A file older than the keep period is deleted even though its upload failed.
    QVERIFY(!QFile::exists(old)); // not kept for ever
    const QByteArray appended = fileBytes(today());
    // Because today's upload failed, new lines are appended after the earlier run's content.
    QVERIFY(appended.startsWith("earlier run of today\n"));
    QVERIFY(appended.indexOf("Content: meanwhile") < appended.indexOf("Content: later"));
}

void TestDebugLog::exitUploadWhileThreadsWrite()
{
    DebugLog *log = DebugLog::instance();
    log->open(exePath());
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    // Two threads keep logging through the handler so the upload happens while writes are going
    // on.
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([&, t] {
            while (!stop) {
                // written++ is atomic, so each line has its own number.
                debug(QStringLiteral("writer %1 line %2 with some text to fill it").arg(t).arg(written++));
            }
        });
    }
    // QTRY_VERIFY waits, processing events, until more than 200 lines have been logged.
    QTRY_VERIFY(written > 200);
    const int uploadsBefore = m_sandbox.logUploads().uploads().size();
    // Starts today's upload in the background; waitForUploads then blocks until it is done.
    log->uploadTodayDetached();
    QVERIFY(log->waitForUploads(20000));
    // The writers stop only after the upload. Their later calls find the file closed, and the last
    // check shows they create no new file.
    stop = true;
    for (std::thread &w : writers)
        w.join();

    // What went up is whole lines; after the upload closed the file nothing is written.
    QCOMPARE(m_sandbox.logUploads().uploads().size(), uploadsBefore + 1);
    const QString text = m_sandbox.logUploads().uploads().last().toObject().value("text").toString();
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 200);
    const QRegularExpression whole(
        QStringLiteral(R"(^\S+ \S+ , , Line: 0, Content: writer \d line \d+ with some text to fill it$)"));
    for (const QString &line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    QVERIFY(!QFile::exists(today()));
}

void TestDebugLog::uploadAfterMainLoopEnded()
{
    DebugLog *log = DebugLog::instance();
    log->open(exePath());
    debug(QStringLiteral("last words"));
    // The zero-delay timer queues the exit, so exec() enters the loop and returns 0 at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);
    const int uploadsBefore = m_sandbox.logUploads().uploads().size();
    // After the loop has ended, uploadToday() still completes before it returns.
    QVERIFY(log->uploadToday());
    QCOMPARE(m_sandbox.logUploads().uploads().size(), uploadsBefore + 1);
    QVERIFY(m_sandbox.logUploads().uploads().last().toObject().value("text").toString().contains("last words"));
    // A successful upload deletes today's file.
    QVERIFY(!QFile::exists(today()));
}

// Creates the application object whose event loop the last case enters and leaves.
QTEST_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
