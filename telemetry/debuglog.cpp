/*
 * Sends every Qt message to standard output and, warnings apart, to a daily file beside the
 * executable, then ships those files to a log service. handleMessage redacts and formats each
 * message under Private::mutex. open picks today's path; when an earlier run left files, it holds
 * new lines in memory while a detached thread uploads them, then opens today's file and writes the
 * held lines. Every upload goes through uploadFile, serialized by uploadMutex and counted in
 * running so that waitForUploads can wait for them. Upload values are copied under their own lock,
 * so any thread may set them.
 */
#include "debuglog.h"

#include "ketelemetrylog.h"

#include <crashhandler.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Lines held while the start-up upload settles today's file; beyond this
// many the newest are counted, not kept.
constexpr int kHeldLinesCap = 5000;

// Set while a thread is inside the message handler: a message raised by the
// writing itself goes to standard output only instead of taking the lock again.
thread_local bool t_inHandler = false;

} // namespace

struct DebugLog::Private
{
    // The log's lock: the file, the stream, the held lines.
    QMutex mutex;
    std::unique_ptr<QFile> file;
    std::unique_ptr<QTextStream> stream;
    QString todayPath;
    bool holding = false; // the start-up upload has not settled today's file yet
    // Lines kept while holding, at most kHeldLinesCap; heldDropped counts the rest.
    QStringList held;
    int heldDropped = 0;
    // The time stamp of the current second, formatted once per second.
    qint64 stampSecond = -1;
    QString stamp;

    // The upload values and the time limit.
    QMutex valuesMutex;
    DebugLogUpload values;
    int timeoutMs = 10000;

    // One upload at a time; how many are under way or queued.
    QMutex uploadMutex;
    QMutex runningMutex;
    QWaitCondition idle;
    // Raised before an upload thread starts and lowered after it has left uploadMutex; idle is
    // woken when it reaches zero.
    int running = 0;

    // Both under mutex.
    void openFile()
    {
        auto f = std::make_unique<QFile>(todayPath);
        // On failure file and stream keep their values, which after closeFile are both null, so
        // lines then reach standard output only.
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return; // no file logging; standard output only
        // The stream is built on the QFile before the pointer moves into the member; moving the
        // unique_ptr leaves the QFile where it is, so the stream's pointer stays valid.
        stream = std::make_unique<QTextStream>(f.get());
        stream->setCodec("utf-8");
        file = std::move(f);
    }
    void closeFile()
    {
        if (stream)
            stream->flush();
        // The stream goes first because it writes through the file it points at.
        stream.reset();
        file.reset();
    }

    void beginUpload()
    {
        QMutexLocker lock(&runningMutex);
        ++running;
    }
    void endUpload()
    {
        QMutexLocker lock(&runningMutex);
        if (--running == 0)
            idle.wakeAll();
    }

    bool uploadFile(const QString &path, bool closeLog);

    // Runs an upload on a thread of its own, one upload at a time, and waits
    // for it: after the main loop has ended a local event loop of the main
    // thread would return at once, and the caller's thread may have none.
    template<typename Upload> bool onWorker(Upload upload)
    {
        bool ok = false;
        beginUpload();
        // ok and upload are captured by reference, which holds up only because join below waits
        // before they leave scope.
        std::thread worker([this, &ok, &upload] {
            QMutexLocker serial(&uploadMutex);
            ok = upload();
        });
        worker.join();
        endUpload();
        return ok;
    }
    bool uploadTwice(const QString &path, bool closeLog)
    {
        // The second attempt runs only when the first returns false; a missing or empty file
        // already counts as done.
        return uploadFile(path, closeLog) || uploadFile(path, closeLog);
    }
};

DebugLog::DebugLog()
    : d(std::make_unique<Private>())
{ }

DebugLog::~DebugLog() = default;

DebugLog *DebugLog::instance()
{
    // Made once, thread-safely; lives until the process ends, as the message
    // handler and detached uploads may still use it during exit.
    static DebugLog *log = new DebugLog;
    return log;
}

QString DebugLog::logFileName(const QString &exeFileName, const QDate &date)
{
    // Everything from the first '.' is dropped: "board.app.exe" gives "board_" followed by the
    // date and ".log".
    return QStringLiteral("%1_%2.log")
        .arg(exeFileName.section(QLatin1Char('.'), 0, 0), date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString DebugLog::logFilePath(const QString &exePath, const QDate &date)
{
    const QFileInfo exe(exePath);
    return QDir(exe.absolutePath()).filePath(logFileName(exe.fileName(), date));
}

QString DebugLog::lineText(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    const QString function = QString::fromUtf8(context.function ? context.function : "");
    const QString line = QString::number(context.line);
    // One pass of arg() so that a "%1" inside the message stays as it is.
    const auto others = [&](const char *kind) {
        // The message goes through the local 8-bit encoding and back, so it holds only what that
        // encoding can carry, as the standard-output copy does.
        const QString local = QString::fromLocal8Bit(message.toLocal8Bit());
        return QString::fromLatin1(kind) + QStringLiteral(": %1  %2  %3  %4").arg(local, file, line, function);
    };
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("%1, %2, Line: %3, Content: %4").arg(file, function, line, message);
    case QtWarningMsg:
        // The null string tells fileLine and handleMessage not to write the line to the file;
        // warnings still reach standard output.
        return QString();
    case QtCriticalMsg:
        return others("Critical");
    case QtFatalMsg:
        return others("Fatal");
    case QtInfoMsg:
        return others("Info");
    }
    return QString();
}

QString DebugLog::fileLine(
    const QDateTime &at, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString text = lineText(type, context, message);
    if (text.isNull())
        return text;
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(' ') + text;
}

QString DebugLog::redact(const QString &message)
{
    static const QRegularExpression hint(
        QStringLiteral("token|pass|pwd|sign|key|secret"), QRegularExpression::CaseInsensitiveOption);
    // The cheap substring test spares most messages the larger expression.
    if (!message.contains(hint))
        return message;
    // name, then = or : (quoted or not), then the value up to a separator.
    static const QRegularExpression secret(
        QStringLiteral(R"((\b\w*(?:token|password|passwd|pwd|sign|signature|key|secret)\b["']?\s*[:=]\s*["']?))"
                       R"(([^&"'\s,;{}()\[\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    // Group 1, the name and separator, is kept, and group 2, the value, becomes ***. Any word
    // ending in a listed name counts: "token=ab12&x=1" becomes "token=***&x=1", and
    // {"apiKey":"v9"} becomes {"apiKey":"***"}.
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}

void DebugLog::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Blank messages are dropped everywhere, not only from the file.
    if (message.trimmed().isEmpty())
        return;
    // Redaction comes first, so neither standard output nor the file sees the raw value.
    const QString text = redact(message);
    if (t_inHandler) {
        std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
        return;
    }
    t_inHandler = true;
    Private &p = *instance()->d;
    {
        // Standard output is written under the file's lock, so lines from different threads do not
        // interleave.
        QMutexLocker lock(&p.mutex);
        const QByteArray local = text.toLocal8Bit();
        std::fwrite(local.constData(), 1, size_t(local.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        const QString lineBody = lineText(type, context, text);
        if (!lineBody.isNull()) {
            const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
            // The stamp text is rebuilt only when the whole second changes; every other line in
            // the same second reuses it.
            if (second != p.stampSecond) {
                p.stampSecond = second;
                p.stamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            }
            const QString line = p.stamp + QLatin1Char(' ') + lineBody;
            // With no stream and no holding (the file failed to open or was closed for an upload),
            // the line reaches standard output only.
            if (p.stream) {
                *p.stream << line << Qt::endl; // endl flushes
            } else if (p.holding) {
                if (p.held.size() < kHeldLinesCap)
                    p.held.append(line);
                else
                    ++p.heldDropped;
            }
        }
    }
    t_inHandler = false;
    // A fatal message aborts only after it has been written and the lock released.
    if (type == QtFatalMsg)
        std::abort();
}

void DebugLog::installMessageHandler()
{
    qInstallMessageHandler(&DebugLog::handleMessage);
}

QString DebugLog::todayPath() const
{
    QMutexLocker lock(&d->mutex);
    return d->todayPath;
}

QString DebugLog::doGetLessonID(const QString &loginName, const QString &documentsDir, const QDateTime &now)
{
    QString text = loginName + QLatin1Char('_') + now.toString(QStringLiteral("yyyy_MM_dd_hhmmss"));
    const QDir dir(documentsDir + QStringLiteral("/Kelo/temp/"));
    QFile file(dir.filePath(QStringLiteral("stutemp.ini")));
    if (!dir.exists()) {
        qDebug() << "!isDir.exists";
    } else if (!file.exists()) {
        qDebug() << "!QFile.exists";
    } else if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "!file.open";
    } else {
        const QByteArray backDatas = file.readAll();
        if (backDatas.length() < 1) {
            qDebug() << "backDatas.length() < 1";
        } else {
            // The launch file is "<json>###<json>...": the first piece is the lesson.
            const int cut = backDatas.indexOf("###");
            const QJsonObject first = QJsonDocument::fromJson(cut >= 0 ? backDatas.left(cut) : backDatas).object();
            if (first.contains(QLatin1String("data"))) {
                const QJsonValue id = first.value(QLatin1String("data")).toObject().value(QLatin1String("lessonId"));
                // A lessonId that is not a JSON number gives 0. A first piece of
                // {"data":{"lessonId":381}} gives "381_" plus loginName; without a "data" key the
                // login-and-time text stays.
                text = QString::number(id.isDouble() ? qint64(id.toDouble()) : qint64(0));
            }
        }
    }
    return text + QLatin1Char('_') + loginName;
}

QString DebugLog::doGetLessonID(
    const QString &lessonId, const QString &keptLessonId, const QString &userName, const QDateTime &now)
{
    QString text = lessonId.trimmed();
    // Ids of one character or less count as missing. lessonId "" and keptLessonId "4521" with
    // userName "u1" give "4521_u1"; if both are short, the user name and time are used.
    if (text.size() <= 1)
        text = keptLessonId.trimmed();
    if (text.size() <= 1)
        text = userName + QLatin1Char('_') + now.toString(QStringLiteral("yyyy_MM_dd_hhmmss"));
    qDebug().noquote() << "DebugLog::doGetLessonID: " << text << userName;
    return text + QLatin1Char('_') + userName;
}

QString DebugLog::uploadQuery(const DebugLogUpload &values, const QDateTime &now, bool percentEncoded)
{
    // QMap walks its keys sorted: apiVersion, appVersion, lessonId, timestamp, token. The raw text
    // that uploadSign hashes follows this order.
    QMap<QString, QString> params; // in key order
    params.insert(QStringLiteral("apiVersion"), values.apiVersion);
    params.insert(QStringLiteral("appVersion"), values.appVersion);
    params.insert(QStringLiteral("lessonId"), values.lessonId);
    params.insert(QStringLiteral("timestamp"), now.toString(QStringLiteral("yyyyMMddhhmmss")));
    params.insert(QStringLiteral("token"), values.token);
    QStringList pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString value = percentEncoded ? QString::fromLatin1(QUrl::toPercentEncoding(it.value())) : it.value();
        pairs << it.key() + QLatin1Char('=') + value;
    }
    return pairs.join(QLatin1Char('&'));
}

QString DebugLog::uploadSign(const QString &rawQuery)
{
    // MD5 over the UTF-8 bytes, as 32 upper-case hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(rawQuery.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

void DebugLog::setUploadValues(const DebugLogUpload &values)
{
    QMutexLocker lock(&d->valuesMutex);
    d->values = values;
}

void DebugLog::setUploadTimeout(int ms)
{
    QMutexLocker lock(&d->valuesMutex);
    d->timeoutMs = ms;
}

bool DebugLog::Private::uploadFile(const QString &path, bool closeLog)
{
    if (closeLog) {
        // Closing flushes the log and stops writes to it while it is sent. Until open runs again,
        // lines go to standard output, or to the held lines while holding.
        QMutexLocker lock(&mutex);
        closeFile();
    }
    // The one path names, sends and deletes the file.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        qDebug().noquote() << "DebugLog::doUpgrade_LocalLogInfo_To_Server_Once return: " << path << file.exists()
                           << file.size();
        // A missing, unreadable or empty file counts as success, so uploadTwice does not retry it.
        return true;
    }
    DebugLogUpload v;
    int limitMs;
    {
        // A copy under the values lock lets setUploadValues run on another thread during the
        // request.
        QMutexLocker lock(&valuesMutex);
        v = values;
        limitMs = timeoutMs;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Both queries use the same now, so the signed timestamp is the one sent.
    const QString raw = DebugLog::uploadQuery(v, now, false);
    // The signature is over the raw text; the address carries the values encoded.
    const QString address = v.address + QStringLiteral("?") + DebugLog::uploadQuery(v, now, true)
        + QStringLiteral("&sign=") + DebugLog::uploadSign(raw);
    qDebug().noquote() << v.addressLine + address;

    QByteArray body;
    int error = 0;
    {
        // Network objects of this thread only.
        QEventLoop loop;
        QNetworkAccessManager manager;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(QStringLiteral("multipartFile"), path));
        part.setBodyDevice(&file);
        multipart->append(part);
        QNetworkReply *reply = manager.post(QNetworkRequest(QUrl(address)), multipart);
        // With the reply as its parent, the multipart is freed by delete reply.
        multipart->setParent(reply);
        timer.start(limitMs);
        // Either the reply finishing or the timer quits the loop; isFinished afterwards tells
        // which one happened.
        if (!reply->isFinished())
            loop.exec();
        if (reply->isFinished()) {
            body = reply->readAll();
            error = reply->error();
        } else {
            reply->abort();
            error = -1; // timed out
        }
        delete reply;
    }
    file.close();

    const QJsonObject dataObject = QJsonDocument::fromJson(body).object();
    // Success needs a JSON reply whose "result" is "success" in any letter case. A timed-out or
    // failed reply leaves an empty or unparsable body, which gives an empty object and false.
    if (dataObject.value(QLatin1String("result")).toString().toLower() == QLatin1String("success")) {
        // A file that cannot be deleted still counts as uploaded.
        if (!QFile::remove(path))
            qCDebug(lcTelemetry).noquote() << "DebugLog::doUpgrade_LocalLogInfo_To_Server_Once cannot delete" << path;
        return true;
    }
    qDebug().noquote() << "DebugLog::doUpgrade_LocalLogInfo_To_Server_Once dataObject: "
                       << QString::fromUtf8(QJsonDocument(dataObject).toJson(QJsonDocument::Compact))
                       << "network error:" << error;
    return false;
}

bool DebugLog::doUpgrade_LocalLogInfo_To_Server_Once(QString filePath)
{
    return d->onWorker([this, filePath] { return d->uploadFile(filePath, true); });
}

bool DebugLog::uploadToday()
{
    // todayPath() is read on the worker, so the attempt sends the path current when it starts.
    return d->onWorker([this] { return d->uploadTwice(todayPath(), true); });
}

void DebugLog::uploadTodayDetached()
{
    // The upload is counted before the thread exists, so a waitForUploads right after this call
    // already waits for it.
    d->beginUpload();
    std::thread([this] {
        {
            QMutexLocker serial(&d->uploadMutex);
            d->uploadTwice(todayPath(), true);
        }
        d->endUpload();
    }).detach();
}

bool DebugLog::waitForUploads(int ms)
{
    QMutexLocker lock(&d->runningMutex);
    QDeadlineTimer deadline(ms);
    // One deadline spans all the waits, so wake-ups do not stretch the limit; on time-out the
    // count is checked once more.
    while (d->running > 0) {
        if (!d->idle.wait(&d->runningMutex, deadline))
            return d->running == 0;
    }
    return true;
}

void DebugLog::open(const QString &exePath, const QDateTime &now)
{
    const QFileInfo exe(exePath);
    const QString base = exe.fileName().section(QLatin1Char('.'), 0, 0);
    const QString today = logFilePath(exePath, now.date());

    // Files of earlier days that an earlier run left behind.
    QStringList earlier;
    // The glob also matches names such as "<base>_old.log"; this expression keeps only names that
    // carry a date.
    const QRegularExpression dayName(
        QStringLiteral("^%1_(\\d{4}-\\d{2}-\\d{2})\\.log$").arg(QRegularExpression::escape(base)));
    const QFileInfoList entries
        = QDir(exe.absolutePath()).entryInfoList({ base + QStringLiteral("_*.log") }, QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = dayName.match(entry.fileName());
        // Only dates strictly before today count; a file dated later is left alone.
        if (m.hasMatch() && QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")) < now.date())
            earlier << entry.absoluteFilePath();
    }
    const QFileInfo todayInfo(today);
    // A non-empty file for today comes from an earlier run the same day. It is uploaded before
    // this run writes to it, so new lines are held in the meantime.
    const bool pendingToday = todayInfo.exists() && todayInfo.size() > 0;

    {
        QMutexLocker lock(&d->mutex);
        d->closeFile();
        d->todayPath = today;
        d->holding = pendingToday;
        if (!pendingToday)
            d->openFile();
    }
    KeCrashHandler::setReportPath(today);
    // With nothing left behind, no thread is started and today's file is already open.
    if (!pendingToday && earlier.isEmpty())
        return;

    // The upload waits for the network: never on the UI thread, so the first
    // window does not wait for it.
    d->beginUpload();
    // With kKeepDays 7, a failed log 8 days old falls before the cutoff and is removed; one
    // exactly 7 days old equals the cutoff and is kept for a later run.
    const QDate cutoff = now.date().addDays(-kKeepDays);
    // Everything is captured by value because the detached thread outlives this call.
    std::thread([this, earlier, pendingToday, today, cutoff, dayName] {
        {
            QMutexLocker serial(&d->uploadMutex);
            for (const QString &path : earlier) {
                // closeLog is false because today's file is not open while lines are held.
                if (d->uploadTwice(path, false))
                    continue;
                const QDate day = QDate::fromString(
                    dayName.match(QFileInfo(path).fileName()).captured(1), QStringLiteral("yyyy-MM-dd"));
                if (day < cutoff && QFile::remove(path))
                    qCDebug(lcTelemetry).noquote()
                        << "DebugLog::open removed an old log that could not be uploaded:" << path;
            }
            // On success the upload deleted the file, so openFile below starts a new one. On
            // failure the held lines are appended after the earlier run's content.
            if (pendingToday)
                d->uploadTwice(today, false);
            QMutexLocker lock(&d->mutex);
            // If open ran again meanwhile with another path, that call now owns the file state,
            // and nothing is reopened here.
            if (d->holding && d->todayPath == today) {
                d->holding = false;
                d->openFile();
                if (d->stream) {
                    for (const QString &line : qAsConst(d->held))
                        *d->stream << line << '\n';
                    if (d->heldDropped > 0)
                        *d->stream << QStringLiteral("(%1 lines not kept while the earlier log was uploaded)")
                                          .arg(d->heldDropped)
                                   << '\n';
                    d->stream->flush();
                }
            }
            // The held lines are cleared in every case, whether or not they were written.
            d->held.clear();
            d->heldDropped = 0;
        }
        d->endUpload();
    }).detach();
}
