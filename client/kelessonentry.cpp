/*
 * Enters a lesson in two network steps and then launches the classroom program. getEnterClass
 * posts the signed enterClass request, and getEnterClassresult checks the answer; for a student or
 * an already started lesson it calls resolveServer. serverAnswered chooses the server address from
 * the answer's type: the given address, a lookup through the encrypted HTTP DNS, or the fallback
 * host. writeLaunch then writes the endpoint cache and the launch file and starts the program
 * through the starter. m_attempt numbers the attempts so that answers from older ones are ignored.
 * Each step has a single-shot timer whose flag makes a late answer count as failed.
 */
#include "kelessonentry.h"

#include <kejsonfield.h>

#include "keaccountstate.h"
#include "kehttpclient.h"
#include "kehttpdns.h"
#include "kelaunchfiles.h"
#include "keprocessvalues.h"
#include "kesigning.h"

#include <kedeployment.h>
#include <keqosevents.h>

#include <keredact.h>

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTime>

namespace {

// Shared by every instance through the static accessors. It becomes false on an accepted
// enterClass answer and true on a refused one; while it is true, writeLaunch writes the launch
// file but starts no program.
bool g_lastEnterFailed = false;

QJsonObject parseObject(const QByteArray &body)
{
    // Invalid JSON or a non-object gives an empty object, so later lookups just find nothing.
    return QJsonDocument::fromJson(body).object();
}

// A JSON value as decimal text, whether it came as a number or as text.
QString decimal(const QJsonValue &v)
{
    return KeJsonField::text(v);
}

bool validPort(const QString &text)
{
    bool ok = false;
    // Rejects "", "0", "65536" and "80a"; only 1 to 65535 pass.
    const int port = text.toInt(&ok);
    return ok && port > 0 && port < 65536;
}

bool validAddress(const QString &text)
{
    QHostAddress address;
    // setAddress accepts only IPv4 or IPv6 literals, so a host name fails here.
    return !text.isEmpty() && address.setAddress(text);
}

} // namespace

KeLessonEntry::KeLessonEntry(
    KeHttpClient *http, const KeAccountState &account, KeLessonLauncher::Starter starter, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_account(account)
    , m_start(std::move(starter))
{
    // Both steps default to 20 seconds; setTimeouts replaces the two intervals.
    m_enterTimer.setSingleShot(true);
    m_enterTimer.setInterval(20000);
    m_serverTimer.setSingleShot(true);
    m_serverTimer.setInterval(20000);
    connect(&m_enterTimer, &QTimer::timeout, this, &KeLessonEntry::enterClassTimerOut);
    connect(&m_serverTimer, &QTimer::timeout, this, &KeLessonEntry::getCloudServerIpTimeOut);
}

KeLessonEntry::~KeLessonEntry()
{
    // An answer still on its way has nobody left to act on it.
    if (m_enterReply) {
        // The reply is disconnected before the abort, because abort emits finished, which would
        // otherwise call back into a destroyed object.
        m_enterReply->disconnect(this);
        m_enterReply->abort();
    }
}

void KeLessonEntry::setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd)
{
    m_lessonType = lessonType;
    m_planStart = planStart;
    m_planEnd = planEnd;
}

void KeLessonEntry::setTimeouts(int enterMs, int serverMs)
{
    m_enterTimer.setInterval(enterMs);
    m_serverTimer.setInterval(serverMs);
}

bool KeLessonEntry::lastEnterFailed()
{
    return g_lastEnterFailed;
}
void KeLessonEntry::setLastEnterFailed(bool failed)
{
    g_lastEnterFailed = failed;
}

QNetworkAccessManager *KeLessonEntry::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

QJsonObject KeLessonEntry::lessonFields(const QString &apiName) const
{
    // The common fields of every event; lessonId is that of the current attempt.
    QJsonObject fields { { QStringLiteral("lessonType"), m_lessonType },
        { QStringLiteral("lessonId"), m_currentLessonId }, { QStringLiteral("userId"), m_account.userId },
        { QStringLiteral("userName"), m_account.loginName }, { QStringLiteral("lessonPlanStartTime"), m_planStart },
        { QStringLiteral("lessonPlanEndTime"), m_planEnd },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() } };
    // Only finish events carry result 0 and api_name; the opening "enterClassroom" event passes no
    // name.
    if (!apiName.isEmpty()) {
        fields.insert(QStringLiteral("result"), 0);
        fields.insert(QStringLiteral("api_name"), apiName);
    }
    return fields;
}

void KeLessonEntry::reportFinished(const QString &apiName, int errType, const QString &errMsg)
{
    QJsonObject fields = lessonFields(apiName);
    fields.insert(QStringLiteral("errType"), errType);
    fields.insert(QStringLiteral("errMsg"), errMsg);
    KeQosEvents::send(QStringLiteral("enterClassroomFinished"), fields);
}

void KeLessonEntry::failEntry(const QString &apiName, int errType, const QString &errMsg)
{
    reportFinished(apiName, errType, errMsg);
    emit sigMessageBoxInfo(KeLessonLauncher::enterFailedText());
    emit lessonlistRenewSignal();
}

void KeLessonEntry::getEnterClass(const QString &lessonId, int interNetGrade)
{
    // A new attempt replaces one still waiting: only the newest may launch.
    ++m_attempt;
    if (m_enterReply) {
        m_enterReply->disconnect(this);
        m_enterReply->abort();
        m_enterReply->deleteLater();
        m_enterReply = nullptr;
    }
    m_enterTimer.stop();
    m_serverTimer.stop();
    m_enterTimedOut = false;

    m_currentLessonId = lessonId;
    KeQosEvents::send(QStringLiteral("enterClassroom"), lessonFields(QString()));

    // With interNetGrade 0, no online check installed counts as offline, and no request is sent.
    if (interNetGrade == 0 && !(m_online && m_online())) {
        reportFinished(QStringLiteral("enterClass"), 1, QStringLiteral("客户端没有连接网络"));
        emit requestTimerOut();
        return;
    }

    KeParams params { { QStringLiteral("lessonId"), lessonId }, { QStringLiteral("userId"), m_account.userId },
        { QStringLiteral("sysInfo"), QStringLiteral("WIN") }, { QStringLiteral("deviceInfo"), QStringLiteral("1") },
        { QStringLiteral("appSource"), QStringLiteral("KELO") },
        { QStringLiteral("umengAppKey"), QString::fromLatin1(KeDeployment::kUmengAppKey) } };
    // All parameters, the token included, go signed in the query; the POST body stays empty.
    KeSigning::addCommonParams(params, m_account.token);
    const QString url = m_http->baseUrl() + QStringLiteral("/lesson/enterClass?") + KeSigning::signedQuery(params);
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network()->post(request, QByteArray());
    m_enterReply = reply;
    // The lambda keeps the reply pointer so the handler can tell whether it still belongs to the
    // current attempt.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getEnterClassresult(reply); });
    m_enterTimer.start();
}

void KeLessonEntry::enterClassTimerOut()
{
    m_enterTimer.stop();
    m_enterTimedOut = true;
    // abort() makes the reply finish, so getEnterClassresult still runs and reports errType 2
    // because of the flag.
    emit requestTimerOut();
    qDebug() << "KeLessonManagerAdapter::getEnterClassTimerOut";
    // Whatever comes later is not acted on: the answer is cut off here.
    if (m_enterReply)
        m_enterReply->abort();
}

void KeLessonEntry::getEnterClassresult(QNetworkReply *reply)
{
    if (!reply)
        return;
    // deleteLater keeps the reply readable through the rest of this handler.
    reply->deleteLater();
    if (reply != m_enterReply)
        return; // replaced by a newer attempt
    m_enterReply = nullptr;
    // The flag is read before it is reset, so the time-out still decides the outcome below.
    const bool timedOut = m_enterTimedOut;
    m_enterTimer.stop();
    m_enterTimedOut = false;
    const QString api = QStringLiteral("enterClass");

    if (timedOut) {
        failEntry(api, 2, QStringLiteral("enterClass接口访问超时"));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network failure without an HTTP status reads as 0 and is reported as "...0" with errType
    // 3.
    if (status != 200) {
        failEntry(api, 3, QStringLiteral("接口服务器系统异常，接口返回") + QString::number(status));
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        failEntry(api, 5, QStringLiteral("enterClass接口返回数据异常，接口返回数据为空"));
        return;
    }
    const QJsonObject answer = parseObject(body);
    const QString result = answer.value(QStringLiteral("result")).toString();
    const QString message = answer.value(QStringLiteral("message")).toString();
    // Both fields must match, ignoring case; a success result with any other message counts as
    // refused.
    if (result.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0
        && message.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0) {
        g_lastEnterFailed = false;
        m_enterAnswer = answer;
        const bool started
            = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("startFlag")).toInt() == 1;
        // A parent or auditor gets in only when data.startFlag is 1; otherwise the tip is shown
        // and errType 9 is reported.
        if (m_account.isStudentUser || started) {
            // The attempt number goes along so that every later step can check it is still
            // current.
            resolveServer(m_attempt);
            return;
        }
        const QString tip = QStringLiteral("还未开始上课，暂时无法旁听");
        emit lessonlistRenewSignal();
        emit showEnterRoomStatusTips(tip);
        reportFinished(api, 9, tip);
        return;
    }

    g_lastEnterFailed = true;
    emit sigMessageBoxInfo(message.isEmpty() ? KeLessonLauncher::enterFailedText() : message);
    qDebug().noquote() << "KeLessonManagerAdapter::getEnterClassresult failed." << KeRedact::text(body);
    QJsonObject fields = lessonFields(api);
    // An empty message or the not-yet-open text reports result 1 with an empty errMsg; any other
    // message reports errType 3 and carries the message.
    if (message.isEmpty() || message.contains(QStringLiteral("云教室尚未开放"))) {
        fields.insert(QStringLiteral("result"), 1);
        fields.insert(QStringLiteral("errMsg"), QString());
    } else {
        fields.insert(QStringLiteral("errType"), 3);
        fields.insert(QStringLiteral("errMsg"), QStringLiteral("接口返回错误码，接口返回错误码为") + message);
    }
    KeQosEvents::send(QStringLiteral("enterClassroomFinished"), fields);
    // Closes the "entering" view, so the student can try again.
    emit lessonlistRenewSignal();
}

void KeLessonEntry::getCloudServerIpTimeOut()
{
    m_serverTimer.stop();
    // The request is not cancelled. serverAnswered treats its later answer as empty because of
    // this flag.
    m_serverTimedOut = true;
    reportFinished(QStringLiteral("getCloudServerIp"), 2, QStringLiteral("getCloudServerIp接口访问超时"));
}

void KeLessonEntry::resolveServer(quint64 attempt)
{
    // The appVersion here is the fixed "2.4", not the process's version.
    KeParams params { { QStringLiteral("appVersion"), QStringLiteral("2.4") },
        { QStringLiteral("apiVersion"), KeProcessValues::apiVersion() }, { QStringLiteral("token"), m_account.token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() } };
    KeSigning::sign(params);
    m_serverTimedOut = false;
    // The timer starts before the request goes out, so it covers the whole wait.
    m_serverTimer.start();
    // The page may close while the request waits: the answer goes nowhere then.
    m_http->postFormLong(m_http->baseUrl() + QStringLiteral("/server/getCloudServerIp"), params, this,
        [this, attempt](const QByteArray &raw) { serverAnswered(attempt, raw); });
}

void KeLessonEntry::serverAnswered(quint64 attempt, const QByteArray &raw)
{
    if (attempt != m_attempt)
        return; // a newer attempt began while this one waited
    const QString api = QStringLiteral("getCloudServerIp");
    const bool timedOut = m_serverTimedOut;
    m_serverTimer.stop();
    m_serverTimedOut = false;
    // An answer after the time-out is not trusted with a launch.
    const QByteArray body = timedOut ? QByteArray() : raw;

    if (body.isEmpty()) {
        QString address, port;
        // An empty or late answer still launches when the cached endpoint holds a valid address
        // and port. The UDP port is then taken as 5120.
        if (KeLaunchFiles::readEndpoint(&address, &port) && validAddress(address) && validPort(port)) {
            writeLaunch(address, port, QStringLiteral("5120"));
            return;
        }
        // On a time-out the event has already gone out, so only the user is told.
        if (timedOut) {
            // Reported by the time-out already.
            emit sigMessageBoxInfo(KeLessonLauncher::enterFailedText());
            emit lessonlistRenewSignal();
        } else {
            failEntry(api, 4, QStringLiteral("getCloudServerIp接口数据获取失败: 数据为空"));
        }
        return;
    }

    const QJsonObject answer = parseObject(body);
    const QJsonValue dataValue = answer.value(QStringLiteral("data"));
    if (!dataValue.isObject()) {
        failEntry(api, 4, QStringLiteral("getCloudServerIp接口数据获取失败:  ") + QString::fromUtf8(body));
        return;
    }
    const QJsonObject data = dataValue.toObject();
    // Read through QVariant so that a number and numeric text both work. A missing type reads 0
    // and takes the fallback branch.
    const int type = data.value(QStringLiteral("type")).toVariant().toInt();
    const QString address = decimal(data.value(QStringLiteral("ip")));
    const QString port = decimal(data.value(QStringLiteral("port")));
    const QString udpPort = decimal(data.value(QStringLiteral("udpPort")));
    const QString dnsFailed = QStringLiteral("dns解析失败并且无本地缓存IP，解析失败原因为");

    if (type == 1 || type == 2) {
        // Types 1 and 2 need both ports valid. The fallback branch uses fixed ports instead.
        if (!validPort(port) || !validPort(udpPort)) {
            failEntry(api, 4, QStringLiteral("getCloudServerIp接口数据获取失败:  ") + QString::fromUtf8(body));
            return;
        }
    }
    if (type == 2) {
        if (!validAddress(address)) {
            failEntry(api, 6, dnsFailed + QString::fromUtf8(body));
            return;
        }
        // The result of writing the server choice is not checked; the launch goes ahead either
        // way.
        KeLaunchFiles::writeServerChoice(address);
        writeLaunch(address, port, udpPort);
    } else if (type == 1) {
        // The lookup can end after a newer attempt has begun, so the callback checks the attempt
        // again. A failed lookup reports errType 6 with the decrypted text.
        KeHttpDns::resolve(m_http, address, this,
            [this, attempt, port, udpPort, dnsFailed](const QString &resolved, const QString &decrypted) {
                if (attempt != m_attempt)
                    return;
                if (resolved.isEmpty())
                    failEntry(QStringLiteral("getCloudServerIp"), 6, dnsFailed + decrypted);
                else
                    writeLaunch(resolved, port, udpPort);
            });
    } else {
        // Any type other than 1 or 2 uses the deployment's fallback host with ports 5122 and 5120.
        writeLaunch(
            QString::fromLatin1(KeDeployment::kClassroomFallbackHost), QStringLiteral("5122"), QStringLiteral("5120"));
    }
}

void KeLessonEntry::writeLaunch(const QString &address, const QString &port, const QString &udpPort)
{
    // The endpoint is cached first, so a later attempt with an empty answer can reuse it. A failed
    // write is ignored.
    KeLaunchFiles::writeEndpoint(address, port);

    const bool student = m_account.isStudentUser;
    // The location must be exactly "lng,lat": "121.4,31.2" gives lng "121.4" and lat "31.2", and
    // any other shape gives "0" for both.
    const QStringList location = m_account.location.split(QLatin1Char(','));
    const bool located = location.size() == 2;
    QString id = m_account.userId;
    if (!student) {
        // A parent or auditor joins as a second user of the same m_account.
        QRandomGenerator random(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
        id += QStringLiteral("%1").arg(random.bounded(100), 2, 10, QLatin1Char('0'));
    }
    const QJsonObject connection { { QStringLiteral("address"), address }, { QStringLiteral("port"), port },
        { QStringLiteral("udpPort"), udpPort }, { QStringLiteral("token"), m_account.token },
        { QStringLiteral("apiVersion"), QStringLiteral("2.4") },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("deviceInfo"), m_account.deviceDescription },
        { QStringLiteral("logTime"), m_account.loginTime }, { QStringLiteral("userName"), m_account.loginName },
        { QStringLiteral("plat"), QStringLiteral("S") }, { QStringLiteral("lessonType"), m_lessonType },
        { QStringLiteral("lng"), located ? location.at(0) : QStringLiteral("0") },
        { QStringLiteral("lat"), located ? location.at(1) : QStringLiteral("0") }, { QStringLiteral("id"), id },
        { QStringLiteral("mobileNo"), m_account.mobileNo }, { QStringLiteral("MD5Pwd"), m_account.passwordHash } };
    const QString path = KeLaunchFiles::classroomFilePath(student);
    // The file's presence is checked again after the write; either failure stops the launch with
    // errType 6.
    if (!KeLaunchFiles::writeFile(path, KeLaunchFiles::classroomFile(m_enterAnswer, connection))
        || !QFileInfo::exists(path)) {
        // No program starts on a launch file that is not there.
        failEntry(QStringLiteral("enterClass"), 6, QStringLiteral("进入教室失败，配置文件不存在"));
        return;
    }

    // The launch file stays written, but no program is started.
    if (g_lastEnterFailed) {
        emit lessonlistRenewSignal();
        emit downloadFinished();
        return;
    }
    QString why;
    // The student and the non-student start different programs; the starter fills why when it
    // fails.
    if (!m_start(student ? QStringLiteral("duoroom.exe") : QStringLiteral("auditroom.exe"), {}, true, &why, path)) {
        failEntry(QStringLiteral("enterClass"), 6, QStringLiteral("进入教室失败，教室程序无法启动：") + why);
        emit downloadFinished();
        return;
    }
    // The entering item is hidden only after a successful start; downloadFinished is emitted on
    // all three endings of this method.
    emit hideEnterClassRoomItem();
    emit downloadFinished();
}
