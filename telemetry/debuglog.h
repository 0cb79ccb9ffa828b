#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

// What an upload sends besides the file. The program fills it on its UI
// thread; uploads on other threads work on a copy.
struct DebugLogUpload
{
    QString address; // "http://host[:port][/path]/log/logUpload", no query
    QString apiVersion; // "apiVersion"
    QString appVersion; // "appVersion"
    QString token; // "token"
    QString lessonId; // "lessonId": the upload name
    // The log line that shows the address of an attempt.
    QString addressLine = QStringLiteral("DebugLog::doUpgrade_LocalLogInfo_To_Server_Once:  ");
};

// The daily debug log of a program: every Qt message goes to standard output
// and (warnings excepted) to "<exe>_yyyy-MM-dd.log" beside the executable,
// one flushed line each. Logs are uploaded to the log service at start-up
// (off the UI thread) and on exit; an uploaded file is deleted.
class DebugLog : public QObject
{
    Q_OBJECT
public:
    static DebugLog *instance();
    ~DebugLog() override;

    // "<file name up to its first '.'>_<yyyy-MM-dd>.log".
    static QString logFileName(const QString &exeFileName, const QDate &date);
    // The executable's path with its file name replaced by the log file name.
    static QString logFilePath(const QString &exePath, const QDate &date);
    // The text after the time stamp; a null string for a warning (not written).
    static QString lineText(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // A whole file line without its line end; null for a warning.
    static QString fileLine(
        const QDateTime &at, QtMsgType type, const QMessageLogContext &context, const QString &message);
    // The message with the values of secrets (token, password, MD5Pwd, sign,
    // keys) replaced, every occurrence.
    static QString redact(const QString &message);

    // The client's upload name: the lesson id of the launch file "stutemp.ini"
    // under documentsDir + "/Kelo/temp/", or the user name and the time.
    static QString doGetLessonID(const QString &loginName, const QString &documentsDir, const QDateTime &now);
    // The classroom's upload name from its launch parameters.
    static QString doGetLessonID(
        const QString &lessonId, const QString &keptLessonId, const QString &userName, const QDateTime &now);
    // The query of an upload in key order ("k=v&..."), values raw or
    // percent-encoded, and its signature (upper-case MD5 of the raw query).
    static QString uploadQuery(const DebugLogUpload &values, const QDateTime &now, bool percentEncoded);
    static QString uploadSign(const QString &rawQuery);

    // The values the next uploads send. Any thread.
    void setUploadValues(const DebugLogUpload &values);
    // Time limit of one upload attempt (10000 ms); tests shorten it.
    void setUploadTimeout(int ms);

    // Opens today's log of the executable at exePath. Files that earlier runs
    // left (today's and those of earlier days) are uploaded on a worker
    // thread; meanwhile lines are held in memory and written once today's
    // file is settled. Logs of earlier days that cannot be uploaded are
    // removed after keepDays days.
    void open(const QString &exePath, const QDateTime &now = QDateTime::currentDateTime());
    // Takes over Qt's messages (and tells the crash handler where to write).
    void installMessageHandler();
    QString todayPath() const;

    // One upload attempt: true when the file was uploaded and deleted, or when
    // there was nothing to upload. Closes the log file first. Uploads run on
    // a worker thread with its own network objects; these two wait for it.
    bool doUpgrade_LocalLogInfo_To_Server_Once(QString filePath);
    // Today's log, two attempts at most, on the caller's thread.
    bool uploadToday();
    // The same on a worker thread; returns at once.
    void uploadTodayDetached();
    // Waits until the uploads under way have ended, at most ms. False on time-out.
    bool waitForUploads(int ms);
    // Writes one message as the message handler does (tests, benchmarks).
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static constexpr int kKeepDays = 7;

private:
    DebugLog();
    struct Private;
    std::unique_ptr<Private> d;
};
