#include "kelessonlauncher.h"

#include <kejsonfield.h>

#include "keaccountstate.h"
#include "kechildprograms.h"
#include "kehttpclient.h"
#include "kehttpdns.h"
#include "kelaunchargs.h"
#include "kelaunchfiles.h"
#include "kelessonplayback.h"
#include "keprocessvalues.h"
#include "kesigning.h"

#include <kedeployment.h>
#include <keqosevents.h>
#include <ketracking.h>
#include <processcontrol.h>

#include <keredact.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTime>

namespace {

bool g_lastEnterFailed = false;

QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A JSON value as decimal text, whether it came as a number or as text.
QString decimal(const QJsonValue &v)
{
    return KeJsonField::text(v);
}

bool validPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port > 0 && port < 65536;
}

bool validAddress(const QString &text)
{
    QHostAddress address;
    return !text.isEmpty() && address.setAddress(text);
}

// Any network at all besides loopback.
bool systemOnline()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
            && !(flags & QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

QString signedUtf8Query(const KeParams &params)
{
    const QString query = KeSigning::signSource(params);
    return query + QStringLiteral("&sign=") + KeSigning::md5Hex(query).toUpper();
}

} // namespace

KeLessonLauncher::KeLessonLauncher(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_playback(new KeLessonPlayback(http, this))
    , m_online(systemOnline)
{
    m_playback->setStarter([this](const QString &image, const QStringList &arguments) {
        QString why;
        return startProgram(image, arguments, true, &why);
    });
    connect(m_playback, &KeLessonPlayback::setDownValue, this, &KeLessonLauncher::setDownValue);
    connect(m_playback, &KeLessonPlayback::downloadChanged, this, &KeLessonLauncher::downloadChanged);
    connect(m_playback, &KeLessonPlayback::downloadFinished, this, &KeLessonLauncher::downloadFinished);
    connect(m_playback, &KeLessonPlayback::sigRepeatPlayer, this, &KeLessonLauncher::sigRepeatPlayer);
    connect(m_playback, &KeLessonPlayback::sigMessageBoxInfo, this, &KeLessonLauncher::sigMessageBoxInfo);
    m_enterTimer.setSingleShot(true);
    m_enterTimer.setInterval(20000);
    m_serverTimer.setSingleShot(true);
    m_serverTimer.setInterval(20000);
    connect(&m_enterTimer, &QTimer::timeout, this, &KeLessonLauncher::enterClassTimerOut);
    connect(&m_serverTimer, &QTimer::timeout, this, &KeLessonLauncher::getCloudServerIpTimeOut);
}

KeLessonLauncher::~KeLessonLauncher()
{
    // An answer still on its way has nobody left to act on it.
    if (m_enterReply) {
        m_enterReply->disconnect(this);
        m_enterReply->abort();
    }
}

void KeLessonLauncher::setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd)
{
    m_lessonType = lessonType;
    m_planStart = planStart;
    m_planEnd = planEnd;
}

void KeLessonLauncher::setTimeouts(int enterMs, int serverMs, int startMs)
{
    m_enterTimer.setInterval(enterMs);
    m_serverTimer.setInterval(serverMs);
    m_startMs = startMs;
    m_playback->setTimeout(enterMs);
}

QString KeLessonLauncher::programDir() const
{
    if (!m_programDir.isEmpty())
        return m_programDir;
    const QString exe = keProcessValues().exePath;
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
}

bool KeLessonLauncher::lastEnterFailed()
{
    return g_lastEnterFailed;
}
void KeLessonLauncher::setLastEnterFailed(bool failed)
{
    g_lastEnterFailed = failed;
}

QString KeLessonLauncher::enterFailedText()
{
    return QStringLiteral("进入教室失败，请稍后重试");
}

QNetworkAccessManager *KeLessonLauncher::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

bool KeLessonLauncher::startProgram(
    const QString &image, const QStringList &arguments, bool watched, QString *error, const QString &launchFile)
{
    // The launch file holds the token: it goes when the program that read it
    // has ended, unless a later launch has written it again meanwhile. That
    // holds also when the page that started the program is gone.
    const QDateTime written = launchFile.isEmpty() ? QDateTime() : QFileInfo(launchFile).lastModified();
    QPointer<KeLessonLauncher> self(this);
    std::function<void()> onEnd = [self, watched, launchFile, written] {
        if (!launchFile.isEmpty() && QFileInfo(launchFile).lastModified() == written)
            QFile::remove(launchFile);
        if (watched && self)
            emit self->lessonlistRenewSignal();
    };
    return KeChildPrograms::instance()->startImage(
        programDir(), image, arguments, m_startMs, KeChildPrograms::instance(), onEnd, error);
}

// ---------------------------------------------------------------- launches by argument

void KeLessonLauncher::runClassRoom(const QJsonObject &roomData)
{
    const KeAccountState &account = keAccountState();
    if (roomData.contains(QStringLiteral("roomId")))
        KeTracking::record(QStringLiteral("clickEnterRoom"),
            QVariantMap { { QStringLiteral("lessonId"), roomData.value(QStringLiteral("roomId")).toVariant() } });
    qDebug().noquote() << "KeLessonManagerAdapter::runClassRoom" << KeRedact::text(compact(roomData));
    const QString url = KeLaunchArgs::classRoomUrl(
        roomData, { account.userId, account.miniClassToken, KeProcessValues::appVersion() });
    QString why;
    if (!startProgram(QStringLiteral("skyclass.exe"), { url }, true, &why)) {
        emit sigMessageBoxInfo(enterFailedText());
        emit lessonlistRenewSignal();
    }
}

void KeLessonLauncher::runPlayer(const QJsonObject &roomData)
{
    const KeAccountState &account = keAccountState();
    const QString url
        = KeLaunchArgs::playerUrl(roomData, { account.userId, account.miniClassToken, KeProcessValues::appVersion() });
    QString why;
    if (!startProgram(QStringLiteral("rewindo.exe"), { url }, true, &why)) {
        emit sigMessageBoxInfo(enterFailedText());
        emit lessonlistRenewSignal();
    }
}

void KeLessonLauncher::runCourse(const QJsonObject &roomData)
{
    const KeAccountState &account = keAccountState();
    qDebug().noquote() << "KeLessonManagerAdapter::runCourse" << KeRedact::text(compact(roomData));
    const QString url
        = KeLaunchArgs::courseUrl(roomData, { account.userId, account.miniClassToken, KeProcessValues::appVersion() });
    QString why;
    if (!startProgram(QStringLiteral("docpeek.exe"), { url }, true, &why)) {
        emit sigMessageBoxInfo(enterFailedText());
        emit lessonlistRenewSignal();
    }
}

// ---------------------------------------------------------------- courseware view

void KeLessonLauncher::getLookCourse(const QJsonObject &lessonInfo)
{
    const KeAccountState &account = keAccountState();
    KeLaunchFiles::CoursewareValues values;
    // The hash, as in the classroom launch file: the typed password stays off the disk.
    values.passwordHash = account.passwordHash;
    values.apiVersion = QStringLiteral("5.0");
    values.appVersion = KeProcessValues::appVersion();
    values.deviceInfo = account.deviceDescription;
    values.userId = account.userId;
    values.token = account.token;
    values.lessonId = lessonInfo.value(QStringLiteral("lessonId")).toVariant().toLongLong();
    values.lessonStatus = lessonInfo.value(QStringLiteral("lessonStatus")).toVariant().toInt();
    values.userName = account.loginName;
    const QString path = KeLaunchFiles::coursewareFilePath();
    if (!KeLaunchFiles::writeFile(path, KeLaunchFiles::coursewareFile(values))) {
        qWarning().noquote() << "KeLessonManagerAdapter::getLookCourse cannot write" << path;
        emit sigMessageBoxInfo(enterFailedText());
        return;
    }
    QString why;
    if (!startProgram(QStringLiteral("roomviewOld.exe"), {}, false, &why, path))
        emit sigMessageBoxInfo(enterFailedText());
}

// ---------------------------------------------------------------- one-to-one entry

QJsonObject KeLessonLauncher::lessonFields(const QString &apiName) const
{
    const KeAccountState &account = keAccountState();
    QJsonObject fields { { QStringLiteral("lessonType"), m_lessonType },
        { QStringLiteral("lessonId"), m_currentLessonId }, { QStringLiteral("userId"), account.userId },
        { QStringLiteral("userName"), account.loginName }, { QStringLiteral("lessonPlanStartTime"), m_planStart },
        { QStringLiteral("lessonPlanEndTime"), m_planEnd },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() } };
    if (!apiName.isEmpty()) {
        fields.insert(QStringLiteral("result"), 0);
        fields.insert(QStringLiteral("api_name"), apiName);
    }
    return fields;
}

void KeLessonLauncher::reportFinished(const QString &apiName, int errType, const QString &errMsg)
{
    QJsonObject fields = lessonFields(apiName);
    fields.insert(QStringLiteral("errType"), errType);
    fields.insert(QStringLiteral("errMsg"), errMsg);
    KeQosEvents::send(QStringLiteral("enterClassroomFinished"), fields);
}

void KeLessonLauncher::failEntry(const QString &apiName, int errType, const QString &errMsg)
{
    reportFinished(apiName, errType, errMsg);
    emit sigMessageBoxInfo(enterFailedText());
    emit lessonlistRenewSignal();
}

void KeLessonLauncher::getEnterClass(const QString &lessonId, int interNetGrade)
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

    if (interNetGrade == 0 && !(m_online && m_online())) {
        reportFinished(QStringLiteral("enterClass"), 1, QStringLiteral("客户端没有连接网络"));
        emit requestTimerOut();
        return;
    }

    const KeAccountState &account = keAccountState();
    KeParams params { { QStringLiteral("lessonId"), lessonId }, { QStringLiteral("userId"), account.userId },
        { QStringLiteral("sysInfo"), QStringLiteral("WIN") }, { QStringLiteral("deviceInfo"), QStringLiteral("1") },
        { QStringLiteral("appSource"), QStringLiteral("KELO") },
        { QStringLiteral("umengAppKey"), QString::fromLatin1(KeDeployment::kUmengAppKey) } };
    KeSigning::addCommonParams(params);
    const QString url = m_http->baseUrl() + QStringLiteral("/lesson/enterClass?") + KeSigning::signedQuery(params);
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network()->post(request, QByteArray());
    m_enterReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getEnterClassresult(reply); });
    m_enterTimer.start();
}

void KeLessonLauncher::enterClassTimerOut()
{
    m_enterTimer.stop();
    m_enterTimedOut = true;
    emit requestTimerOut();
    qDebug() << "KeLessonManagerAdapter::getEnterClassTimerOut";
    // Whatever comes later is not acted on: the answer is cut off here.
    if (m_enterReply)
        m_enterReply->abort();
}

void KeLessonLauncher::getEnterClassresult(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    if (reply != m_enterReply)
        return; // replaced by a newer attempt
    m_enterReply = nullptr;
    const bool timedOut = m_enterTimedOut;
    m_enterTimer.stop();
    m_enterTimedOut = false;
    const QString api = QStringLiteral("enterClass");

    if (timedOut) {
        failEntry(api, 2, QStringLiteral("enterClass接口访问超时"));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    if (result.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0
        && message.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0) {
        g_lastEnterFailed = false;
        m_enterAnswer = answer;
        const bool started
            = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("startFlag")).toInt() == 1;
        if (keAccountState().isStudentUser || started) {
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
    emit sigMessageBoxInfo(message.isEmpty() ? enterFailedText() : message);
    qDebug().noquote() << "KeLessonManagerAdapter::getEnterClassresult failed." << KeRedact::text(body);
    QJsonObject fields = lessonFields(api);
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

void KeLessonLauncher::getCloudServerIpTimeOut()
{
    m_serverTimer.stop();
    m_serverTimedOut = true;
    reportFinished(QStringLiteral("getCloudServerIp"), 2, QStringLiteral("getCloudServerIp接口访问超时"));
}

void KeLessonLauncher::resolveServer(quint64 attempt)
{
    const QString api = QStringLiteral("getCloudServerIp");
    const KeAccountState &account = keAccountState();
    KeParams params { { QStringLiteral("appVersion"), QStringLiteral("2.4") },
        { QStringLiteral("apiVersion"), KeProcessValues::apiVersion() }, { QStringLiteral("token"), account.token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() } };
    KeSigning::sign(params);
    m_serverTimedOut = false;
    m_serverTimer.start();
    // The page may close while the request waits: nothing is touched then.
    const QPointer<KeLessonLauncher> self(this);
    const QByteArray raw
        = m_http->httpPostFormLong(m_http->baseUrl() + QStringLiteral("/server/getCloudServerIp"), params);
    if (!self || attempt != m_attempt)
        return; // gone, or a newer attempt began while this one waited
    const bool timedOut = m_serverTimedOut;
    m_serverTimer.stop();
    m_serverTimedOut = false;
    // An answer after the time-out is not trusted with a launch.
    const QByteArray body = timedOut ? QByteArray() : raw;

    if (body.isEmpty()) {
        QString address, port;
        if (KeLaunchFiles::readEndpoint(&address, &port) && validAddress(address) && validPort(port)) {
            m_serverAddress = address;
            m_serverPort = port;
            m_serverUdpPort = QStringLiteral("5120");
            writeLaunch(address, port, m_serverUdpPort);
            return;
        }
        if (timedOut) {
            // Reported by the time-out already.
            emit sigMessageBoxInfo(enterFailedText());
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
    const int type = data.value(QStringLiteral("type")).toVariant().toInt();
    QString address = decimal(data.value(QStringLiteral("ip")));
    QString port = decimal(data.value(QStringLiteral("port")));
    QString udpPort = decimal(data.value(QStringLiteral("udpPort")));
    const QString dnsFailed = QStringLiteral("dns解析失败并且无本地缓存IP，解析失败原因为");

    if (type == 1 || type == 2) {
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
        KeLaunchFiles::writeServerChoice(address);
    } else if (type == 1) {
        QString decrypted;
        const QString resolved = KeHttpDns::resolve(m_http, address, &decrypted);
        if (!self || attempt != m_attempt)
            return;
        if (resolved.isEmpty()) {
            failEntry(api, 6, dnsFailed + decrypted);
            return;
        }
        address = resolved;
    } else {
        address = QString::fromLatin1(KeDeployment::kClassroomFallbackHost);
        port = QStringLiteral("5122");
        udpPort = QStringLiteral("5120");
    }
    m_serverAddress = address;
    m_serverPort = port;
    m_serverUdpPort = udpPort;
    writeLaunch(address, port, udpPort);
}

void KeLessonLauncher::writeLaunch(const QString &address, const QString &port, const QString &udpPort)
{
    KeLaunchFiles::writeEndpoint(address, port);

    const KeAccountState &account = keAccountState();
    const bool student = account.isStudentUser;
    const QStringList location = account.location.split(QLatin1Char(','));
    const bool located = location.size() == 2;
    QString id = account.userId;
    if (!student) {
        // A parent or auditor joins as a second user of the same account.
        QRandomGenerator random(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
        id += QStringLiteral("%1").arg(random.bounded(100), 2, 10, QLatin1Char('0'));
    }
    const QJsonObject connection { { QStringLiteral("address"), address }, { QStringLiteral("port"), port },
        { QStringLiteral("udpPort"), udpPort }, { QStringLiteral("token"), account.token },
        { QStringLiteral("apiVersion"), QStringLiteral("2.4") },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("deviceInfo"), account.deviceDescription }, { QStringLiteral("logTime"), account.loginTime },
        { QStringLiteral("userName"), account.loginName }, { QStringLiteral("plat"), QStringLiteral("S") },
        { QStringLiteral("lessonType"), m_lessonType },
        { QStringLiteral("lng"), located ? location.at(0) : QStringLiteral("0") },
        { QStringLiteral("lat"), located ? location.at(1) : QStringLiteral("0") }, { QStringLiteral("id"), id },
        { QStringLiteral("mobileNo"), account.mobileNo }, { QStringLiteral("MD5Pwd"), account.passwordHash } };
    const QString path = KeLaunchFiles::classroomFilePath(student);
    if (!KeLaunchFiles::writeFile(path, KeLaunchFiles::classroomFile(m_enterAnswer, connection))
        || !QFileInfo::exists(path)) {
        // No program starts on a launch file that is not there.
        failEntry(QStringLiteral("enterClass"), 6, QStringLiteral("进入教室失败，配置文件不存在"));
        return;
    }

    if (g_lastEnterFailed) {
        emit lessonlistRenewSignal();
        emit downloadFinished();
        return;
    }
    QString why;
    if (!startProgram(
            student ? QStringLiteral("duoroom.exe") : QStringLiteral("auditroom.exe"), {}, true, &why, path)) {
        failEntry(QStringLiteral("enterClass"), 6, QStringLiteral("进入教室失败，教室程序无法启动：") + why);
        emit downloadFinished();
        return;
    }
    emit hideEnterClassRoomItem();
    emit downloadFinished();
}

// ---------------------------------------------------------------- playback

void KeLessonLauncher::getRepeatPlayer(const QJsonObject &lessonInfo)
{
    m_playback->getRepeatPlayer(lessonInfo);
}
void KeLessonLauncher::getRecorderresult(QNetworkReply *reply)
{
    m_playback->getRecorderresult(reply);
}

// ---------------------------------------------------------------- evaluation and comments

QString KeLessonLauncher::evaluationAnswers(int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    const auto answer = [](int value) {
        return value == 1 ? QStringLiteral("是") : value == 0 ? QStringLiteral("否") : QString();
    };
    QMap<QString, QString> answers;
    answers.insert(QString::number(questionIdOne), answer(valueOne));
    answers.insert(QString::number(questionIdTwo), answer(valueTwo));
    QStringList parts;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        parts << it.key() + QLatin1Char('#') + it.value();
    return parts.join(QLatin1Char(';'));
}

void KeLessonLauncher::setSendEvaluateContent(
    int currentLessonId, int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    KeParams params { { QStringLiteral("token"), keAccountState().token },
        { QStringLiteral("timestamp"), KeSigning::timestamp() },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("apiVersion"), QStringLiteral("3.0") },
        { QStringLiteral("lessonId"), QString::number(currentLessonId) },
        { QStringLiteral("answers"), evaluationAnswers(questionIdOne, valueOne, questionIdTwo, valueTwo) } };
    const QString body = signedUtf8Query(params);
    const QString url = m_http->baseUrl() + QStringLiteral("/lesson/QA/saveLessonEvaluation");
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    qDebug().noquote() << "KeLessonManagerAdapter::setSendEvaluateContent" << KeRedact::url(url);
    QNetworkReply *reply = network()->post(request, body.toUtf8());
    // Its own limit: an evaluation sent while entering must not cut the entry's.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, reply] {
        sendEvaluateTimerOut();
        reply->abort();
    });
    limit->start(m_enterTimer.interval());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getSendEvaluateresult(reply); });
}

void KeLessonLauncher::sendEvaluateTimerOut()
{
    emit requestTimerOut();
    qDebug() << "KeLessonManagerAdapter::sendEvaluateTimerOut";
}

void KeLessonLauncher::getSendEvaluateresult(QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (status != 200 || body.isEmpty()) {
        emit sigLessonRefresh();
        return;
    }
    const QJsonObject answer = parseObject(body);
    if (answer.contains(QStringLiteral("message")) && answer.contains(QStringLiteral("data"))
        && answer.contains(QStringLiteral("success"))
        && answer.value(QStringLiteral("message")).toString() == QStringLiteral("成功")
        && answer.value(QStringLiteral("data")).toString() == QStringLiteral("完成评价！")
        && answer.value(QStringLiteral("success")).toBool()) {
        qDebug() << "KeLessonManagerAdapter::getSendEvaluateresult" << QStringLiteral("评价完成刷新");
        emit sigLessonRefresh();
    }
}

int KeLessonLauncher::getLessonComment(const QString &lessonId)
{
    KeParams params { { QStringLiteral("lessonId"), lessonId } };
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QJsonObject data
        = parseObject(m_http->httpPostForm(m_http->baseUrl() + QStringLiteral("/lesson/getLessonComment"), params))
              .value(QStringLiteral("data"))
              .toObject();
    const int lessonType = data.value(QStringLiteral("lessonType")).toVariant().toInt();
    return data.value(QStringLiteral("applicationType")).toVariant().toInt() == 1
            && data.contains(QStringLiteral("lessonType")) && (lessonType == 0 || lessonType == 1)
        ? 1
        : 0;
}
