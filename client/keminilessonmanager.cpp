/*
 * Drives the mini-class pages. Signed GETs to the marketing API fill the list, catalogue and tip
 * signals. getEnterClass(planId) goes from the room answer through server resolution to a launch
 * file and a watched classroom program, reporting failures to the UI and to QoS events.
 * getPlayBack checks and downloads each recording before starting the player, and getLookCourse
 * saves the catalogue and starts the courseware view. Requests return their answers directly, so
 * each method holds a QPointer to itself and stops if the object was destroyed meanwhile. The
 * entry answer, lesson id, plan times and server are kept in members between steps.
 */
#include "keminilessonmanager.h"

#include <kejsonfield.h>

#include "keaccountstate.h"
#include "kecheckedget.h"
#include "kechildprograms.h"
#include "keclientlog.h"
#include "kehttpclient.h"
#include "kehttpdns.h"
#include "kelaunchfiles.h"
#include "kelessonlauncher.h"
#include "keprocessvalues.h"

#include <kedeployment.h>
#include <keqosevents.h>
#include <keqosmanager.h>
#include <processcontrol.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

namespace {

// Every request path starts with this prefix and is sent to miniUrl().
const QString kApi = QStringLiteral("/marketing/app/api/s");

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// A member read as text: a member that is not text gives "".
QString textOnly(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

bool validPort(const QString &text)
{
    bool ok = false;
    // The port must parse as an integer from 1 to 65535: "0", "65536" and "" all fail.
    const int port = text.toInt(&ok);
    return ok && port > 0 && port < 65536;
}

// Names from the service become folder and file names: nothing that leaves the folder.
bool safeName(const QString &name)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return ok.match(name).hasMatch();
}

bool webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString failedText()
{
    return QStringLiteral("进入教室失败!");
}
QString playbackFailedText()
{
    return QStringLiteral("回放文件下载失败，请稍后重试");
}
QString coursewareFailedText()
{
    return QStringLiteral("课件获取失败，请稍后重试");
}

} // namespace

KeMiniLessonManager::KeMiniLessonManager(QObject *parent)
    : KeMiniLessonManager(KeHttpClient::instance(), parent)
{ }

KeMiniLessonManager::KeMiniLessonManager(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_qosInit(
          [](const QString &initData, const QString &userType) { KeQosManager::instance()->init(initData, userType); })
{
    // Timeouts of the shared HTTP client are passed on as this object's requestTimerOut.
    connect(m_http, &KeHttpClient::onTimerOut, this, &KeMiniLessonManager::requestTimerOut);
    // The entry tips are polled every five minutes, the first time one interval after
    // construction.
    m_reminder.setInterval(300000);
    connect(&m_reminder, &QTimer::timeout, this, &KeMiniLessonManager::getEnterClassTips);
    m_reminder.start();
}

// Only this instance's connections go with it: the shared client keeps serving
// the other managers.
KeMiniLessonManager::~KeMiniLessonManager() = default;

void KeMiniLessonManager::setServiceUrls(const QString &miniUrl, const QString &miniH5)
{
    m_miniUrl = miniUrl;
    m_miniH5 = miniH5;
}

QString KeMiniLessonManager::miniUrl() const
{
    // An empty override falls back to the process values; miniH5 below follows the same rule.
    return m_miniUrl.isEmpty() ? keProcessValues().miniClassUrl : m_miniUrl;
}

QString KeMiniLessonManager::miniH5() const
{
    return m_miniH5.isEmpty() ? keProcessValues().miniClassH5 : m_miniH5;
}

void KeMiniLessonManager::setReminderInterval(int ms)
{
    // Sets the interval and restarts the reminder count from now.
    m_reminder.start(ms);
}

QString KeMiniLessonManager::programDir() const
{
    // An explicit directory wins; next comes the folder of the recorded exe path, then the
    // application's own directory.
    if (!m_programDir.isEmpty())
        return m_programDir;
    const QString exe = keProcessValues().exePath;
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
}

// ---------------------------------------------------------------- pure parts

KeParams KeMiniLessonManager::requestParams(bool playback, const QString &timestamp)
{
    // Playback requests use keys with a trailing space, "appVersion " and "apiVersion ", and these
    // are the keys that get signed.
    const QString blank = playback ? QStringLiteral(" ") : QString();
    // An empty timestamp means the current one, so a caller can pin the time by passing its own.
    KeParams params { { QStringLiteral("appVersion") + blank, KeProcessValues::appVersion() },
        { QStringLiteral("timestamp"), timestamp.isEmpty() ? KeSigning::timestamp() : timestamp },
        { QStringLiteral("apiVersion") + blank, KeProcessValues::apiVersion() } };
    KeSigning::sign(params);
    return params;
}

QJsonObject KeMiniLessonManager::tipsFrom(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // Without a data object the tips are hidden, with an empty plan id and status 0.
    if (!data.isObject())
        return QJsonObject { { QStringLiteral("isShow"), false }, { QStringLiteral("executionPlanId"), QString() },
            { QStringLiteral("handleStatus"), 0 } };
    QJsonObject tips = data.toObject();
    tips.insert(QStringLiteral("isShow"), true);
    // The plan id is stored as text and handleStatus as an int, whatever types the service sent.
    tips.insert(QStringLiteral("executionPlanId"), KeJsonField::text(data.toObject(), "executionPlanId"));
    tips.insert(QStringLiteral("handleStatus"),
        int(KeJsonField::number(data.toObject().value(QStringLiteral("handleStatus")))));
    return tips;
}

QJsonObject KeMiniLessonManager::entryAnswer(const QJsonObject &answer, const QJsonObject &liveRoomDto)
{
    // Keeps code as an int and message, result and success as text (a non-text member gives ""),
    // with data replaced by the live-room object.
    return QJsonObject { { QStringLiteral("code"), answer.value(QStringLiteral("code")).toVariant().toInt() },
        { QStringLiteral("message"), textOnly(answer, "message") },
        { QStringLiteral("result"), textOnly(answer, "result") },
        { QStringLiteral("success"), textOnly(answer, "success") }, { QStringLiteral("data"), liveRoomDto } };
}

QJsonObject KeMiniLessonManager::connectionValues(const Connection &server, int randomSeed)
{
    const KeAccountState &account = keAccountState();
    const QStringList location = account.location.split(QLatin1Char(','));
    // The location must be exactly "lng,lat"; any other shape sends "0" for both.
    const bool located = location.size() == 2;
    QString id = account.userId;
    if (!account.isStudentUser) {
        // A parent joins as a second user of the same account.
        const quint32 seed = randomSeed >= 0 ? quint32(randomSeed) : quint32(QTime(0, 0).secsTo(QTime::currentTime()));
        QRandomGenerator random(seed);
        // Two digits from 00 to 99 are appended, e.g. userId "123" and 7 give "12307".
        id += QStringLiteral("%1").arg(random.bounded(100), 2, 10, QLatin1Char('0'));
    }
    qDebug() << "====stuUserType====" << account.isStudentUser;
    return QJsonObject { { QStringLiteral("address"), server.address }, { QStringLiteral("httpPort"), server.httpPort },
        { QStringLiteral("tcpPort"), server.tcpPort }, { QStringLiteral("udpPort"), server.udpPort },
        { QStringLiteral("token"), account.token }, { QStringLiteral("apiVersion"), QStringLiteral("2.4") },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("deviceInfo"), account.deviceDescription }, { QStringLiteral("logTime"), account.loginTime },
        { QStringLiteral("userName"), account.loginName }, { QStringLiteral("plat"), QStringLiteral("S") },
        { QStringLiteral("lessonType"), QString() },
        { QStringLiteral("lng"), located ? location.at(0) : QStringLiteral("0") },
        { QStringLiteral("lat"), located ? location.at(1) : QStringLiteral("0") }, { QStringLiteral("id"), id },
        { QStringLiteral("mobileNo"), account.mobileNo },
        // The hash, as in every launch file: the typed password stays off the disk.
        { QStringLiteral("MD5Pwd"), account.passwordHash } };
}

QStringList KeMiniLessonManager::playerArguments(const QString &liveroomId, const QString &number)
{
    const KeAccountState &account = keAccountState();
    const QString title = QStringLiteral("【") + QStringLiteral("编号") + liveroomId + QStringLiteral("】");
    const QString folder = KeLaunchFiles::documentsDir() + QStringLiteral("/Kelo/") + liveroomId;
    // Title and folder go as hex of their UTF-8 bytes, so "A" becomes "41"; the trail file is the
    // number plus ".txt".
    return { liveroomId, QString::fromLatin1(title.toUtf8().toHex()), QString::fromLatin1(folder.toUtf8().toHex()),
        number + QStringLiteral(".txt"), QStringLiteral("STU"), account.token, QStringLiteral("2.4"),
        KeProcessValues::appVersion(), account.userId };
}

QString KeMiniLessonManager::launchFilePath(bool student)
{
    // Students and other users get separate launch files, matching the two classroom programs that
    // launchClassroom starts.
    return KeLaunchFiles::tempDir()
        + (student ? QStringLiteral("miniStuTemp.ini") : QStringLiteral("MiniStuTempAttend.ini"));
}

QString KeMiniLessonManager::catalogueFilePath()
{
    return KeLaunchFiles::tempDir() + QStringLiteral("miniCourware.ini");
}

// ---------------------------------------------------------------- requests

QByteArray KeMiniLessonManager::getRaw(const QString &path, bool playback)
{
    // getRaw returns the body bytes; get parses them, and an empty or unparsable body gives an
    // empty object.
    return m_http->httpGetCommonParams(miniUrl() + path, requestParams(playback));
}

QJsonObject KeMiniLessonManager::get(const QString &path, bool playback)
{
    return parseObject(getRaw(path, playback));
}

void KeMiniLessonManager::getMiniLessonList(QString page, QString pageSize)
{
    const QPointer<KeMiniLessonManager> self(this);
    // page and pageSize are placed into the query as given.
    const QJsonObject answer = get(kApi + QStringLiteral("/course/list?page=%1&pageSize=%2").arg(page, pageSize));
    if (!self)
        return;
    emit studentLessonInfoChanged(answer);
    emit lodingFinished();
}

void KeMiniLessonManager::getMiniLessonItemInfo(QString lessonId)
{
    const QPointer<KeMiniLessonManager> self(this);
    const QJsonObject answer = get(kApi + QStringLiteral("/course/info?courseId=") + lessonId);
    if (!self)
        return;
    emit studentLesonListInfoChanged(answer);
    emit lodingFinished();
}

void KeMiniLessonManager::getMiniLessonMyLesson(QString page, QString pageSize)
{
    Q_UNUSED(page)
    Q_UNUSED(pageSize)
    const QPointer<KeMiniLessonManager> self(this);
    // The arguments are ignored: the request always asks for page 1 with pageSize -1.
    const QJsonObject answer = get(kApi + QStringLiteral("/myclass?page=1&pageSize=-1"));
    if (!self)
        return;
    emit myMiniLessonInfoChanged(answer);
    emit lodingFinished();
}

QJsonObject KeMiniLessonManager::getMiniLessonMyLessonItemInfo(QString planId, QString type)
{
    const QPointer<KeMiniLessonManager> self(this);
    QJsonObject answer = get(kApi + QStringLiteral("/catalogs?classId=%1&type=%2").arg(planId, type));
    // requestType is added before the self check, so the returned answer carries it even when no
    // signal is sent.
    answer.insert(QStringLiteral("requestType"), type.toInt());
    if (!self)
        return answer;
    emit myMiniLessonItemInfoChanged(answer, type.toInt());
    emit lodingFinished();
    return answer;
}

void KeMiniLessonManager::getEnterClassTips()
{
    const QPointer<KeMiniLessonManager> self(this);
    // Runs both on the reminder timer and on demand; tipsFrom turns a missing data object into
    // hidden tips.
    const QJsonObject tips = tipsFrom(get(kApi + QStringLiteral("/notice/class")));
    if (!self)
        return;
    emit enterClassTips(tips);
    emit lodingFinished();
}

QJsonObject KeMiniLessonManager::getDoHomeWorkTips(QString classId)
{
    // Unlike getEnterClassTips, this returns the tips to the caller and emits nothing.
    return tipsFrom(get(kApi + QStringLiteral("/notice/class?type=1&classId=%1").arg(classId)));
}

void KeMiniLessonManager::enterClassTimerOut()
{
    emit requestTimerOut();
}

QString KeMiniLessonManager::getH5Url(QString executionPlanId, QString handleStatus, QString className, QString title)
{
    // All values, the token included, go into the query as given.
    const QString url = miniH5()
        + QStringLiteral("?executionPlanId=%1&handleStatus=%2&token=%3&className=%4&title=%5")
              .arg(executionPlanId, handleStatus, keAccountState().token, className, title);
    qDebug().noquote() << "getH5Url(" << url;
    return url;
}

void KeMiniLessonManager::setQosStartTime(qlonglong startTime, qlonglong endTime)
{
    // Stored as decimal text; the QoS entry events send them as lessonPlanStartTime and
    // lessonPlanEndTime.
    m_planStart = QString::number(startTime);
    m_planEnd = QString::number(endTime);
    qDebug() << "===setQosStartTime===" << m_planStart << m_planEnd;
}

// ---------------------------------------------------------------- entry

QJsonObject KeMiniLessonManager::getEnterClass(QString planId, QString handleStatus)
{
    const QPointer<KeMiniLessonManager> self(this);
    // This overload only fetches the answer and ends the loading state; nothing is launched.
    const QJsonObject answer
        = get(kApi + QStringLiteral("/catalog/go?executionPlanId=%1&handleStatus=%2").arg(planId, handleStatus));
    if (self)
        emit lodingFinished();
    return answer;
}

QJsonObject KeMiniLessonManager::getTalkEnterClass(QString executionPlanId, QString handelStatus)
{
    const QPointer<KeMiniLessonManager> self(this);
    const QJsonObject answer = get(
        kApi + QStringLiteral("/catalog/go?executionPlanId=%1&handleStatus=%2").arg(executionPlanId, handelStatus));
    if (!self)
        return {};
    // "success" anywhere in result, in any case, counts; anything else shows the default failure
    // and returns an empty object.
    if (textOnly(answer, "result").toLower().contains(QLatin1String("success"))) {
        qDebug().noquote() << "KeMiniLessonManager::getTalkEnterClass" << executionPlanId << handelStatus;
        emit lodingFinished();
        return answer;
    }
    joinroomFailed();
    return {};
}

void KeMiniLessonManager::reportFailure()
{
    const KeAccountState &account = keAccountState();
    const QJsonObject lesson { { QStringLiteral("data"),
        QJsonObject { { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
            { QStringLiteral("lessonId"), m_reportLessonId } } } };
    const QJsonObject user { { QStringLiteral("apiVersion"), QStringLiteral("2.4") },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() }, { QStringLiteral("id"), account.userId } };
    // QoS is initialised with the lesson JSON and the user JSON joined by "###", then a failure
    // event follows with result "0".
    if (m_qosInit)
        m_qosInit(
            compact(lesson) + QStringLiteral("###") + compact(user), QString::fromLatin1(KeProcessValues::kUserKind));
    KeQosEvents::send(QStringLiteral("XBKenterClassroomFinished"),
        QJsonObject { { QStringLiteral("socketIp"), QString() }, { QStringLiteral("lessonPlanStartTime"), m_planStart },
            { QStringLiteral("lessonPlanEndTime"), m_planEnd }, { QStringLiteral("result"), QStringLiteral("0") },
            { QStringLiteral("errMsg"), failedText() } });
}

void KeMiniLessonManager::failEntry(const QString &why)
{
    // The UI failure signal is sent before the QoS report, so the entering view ends even if
    // reporting takes time.
    qCWarning(lcClient).noquote() << "KeMiniLessonManager::getEnterClass failed:" << why;
    joinroomFailed();
    reportFailure();
}

QJsonObject KeMiniLessonManager::getEnterClass(QString executionPlanId)
{
    // The failure report names the lesson plan being entered.
    m_reportLessonId = executionPlanId;
    // Each path below that still has the object ends in either sigJoinroomfail or
    // sigJoinClassroom("finshClassroom").
    emit sigJoinClassroom(QStringLiteral("startClassroom"));
    const QPointer<KeMiniLessonManager> self(this);
    const QByteArray body = getRaw(kApi + QStringLiteral("/enter/room?executionPlanId=%1").arg(executionPlanId));
    if (!self)
        return {};
    const QJsonObject answer = parseObject(body);
    if (answer.isEmpty()) {
        failEntry(QStringLiteral("no answer"));
        return {};
    }
    // Here result must equal "success" exactly; a refusal returns the refusing answer itself to
    // the caller.
    if (answer.value(QStringLiteral("result")).toString() != QLatin1String("success")) {
        failEntry(QStringLiteral("refused: ") + compact(answer));
        return answer;
    }
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    const int platform = data.value(QStringLiteral("platform")).toVariant().toInt();
    const QJsonValue dto = data.value(QStringLiteral("liveRoomDto"));
    const QJsonObject liveRoomDto = dto.toObject();
    // Platform 2 goes on to the live room, platform 1 only ends the entering state, and any other
    // value fails.
    if (platform == 2) {
        if (!dto.isObject()) {
            // Nothing is launched on half an answer.
            failEntry(QStringLiteral("no liveRoomDto: ") + compact(answer));
            return {};
        }
        // Kept for launchClassroom, which writes it into the launch file.
        m_entryAnswer = entryAnswer(answer, liveRoomDto);
        KeQosEvents::send(QStringLiteral("XBKenterClassroom"),
            QJsonObject { { QStringLiteral("lessonId"), KeJsonField::text(liveRoomDto, "liveroomId") },
                { QStringLiteral("lessonType"), QStringLiteral("ORDER") },
                { QStringLiteral("lessonPlanStartTime"), m_planStart },
                { QStringLiteral("lessonPlanEndTime"), m_planEnd } });
        resolveServer();
        if (!self)
            return {};
    } else if (platform == 1) {
        emit lodingFinished();
        emit sigJoinClassroom(QStringLiteral("finshClassroom"));
    } else {
        // Neither classroom: the entering view must not wait for ever.
        failEntry(QStringLiteral("unknown platform: ") + compact(answer));
        return {};
    }
    // For platforms 1 and 2 the live-room object is returned whatever resolveServer led to; for
    // platform 1 it may be empty.
    return liveRoomDto;
}

void KeMiniLessonManager::resolveServer()
{
    const QPointer<KeMiniLessonManager> self(this);
    const QByteArray body = getRaw(kApi + QStringLiteral("/agora/domain"));
    if (!self)
        return;
    const QJsonObject answer = parseObject(body);
    // Without a data member the entry fails, logging at most the first 200 bytes of the body.
    if (!answer.contains(QStringLiteral("data"))) {
        failEntry(QStringLiteral("no server address: ") + QString::fromUtf8(body.left(200)));
        return;
    }
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    Connection server;
    server.address = data.value(QStringLiteral("domain")).toString();
    // Ports go through QVariant to int and then to text, so a missing port becomes "0", which
    // validPort later refuses.
    server.tcpPort = QString::number(data.value(QStringLiteral("tcpPort")).toVariant().toInt());
    server.udpPort = QString::number(data.value(QStringLiteral("udpPort")).toVariant().toInt());
    server.httpPort = QString::number(data.value(QStringLiteral("httpPort")).toVariant().toInt());
    const int domainType = data.value(QStringLiteral("domainType")).toVariant().toInt();

    // domainType 1 resolves the address through KeHttpDns, 0 uses it as sent, and any other value
    // uses the fallback host with fixed ports.
    if (domainType == 1) {
        QString decrypted;
        // An empty address is not resolved and ends in the unusable-address check below.
        if (!server.address.isEmpty())
            server.address = KeHttpDns::resolve(m_http, server.address, &decrypted);
        if (!self)
            return;
        qDebug().noquote() << "==ip::dataArray==" << decrypted << server.address;
    } else if (domainType != 0) {
        server.address = QString::fromLatin1(KeDeployment::kClassroomFallbackHost);
        server.tcpPort = QStringLiteral("5122");
        server.udpPort = QStringLiteral("5120");
    }
    // As for the one-to-one lessons: no classroom starts without somewhere to go.
    if (server.address.isEmpty() || !validPort(server.tcpPort) || !validPort(server.udpPort)) {
        failEntry(QStringLiteral("unusable server address: ") + QString::fromUtf8(body.left(200)));
        return;
    }
    // The chosen server is kept in members before the launch file is written.
    m_serverAddress = server.address;
    m_tcpPort = server.tcpPort;
    m_udpPort = server.udpPort;
    m_httpPort = server.httpPort;
    launchClassroom(server);
}

void KeMiniLessonManager::joinroomFailed(const QString &text)
{
    // An empty text falls back to the default message; the text is stored before the signal so
    // receivers find it set.
    m_joinroomFailText = text.isEmpty() ? QStringLiteral("进入教室失败!") : text;
    emit sigJoinroomfail();
}

bool KeMiniLessonManager::startWatched(const QString &image, bool watched, const QString &launchFile)
{
    QPointer<KeMiniLessonManager> self(this);
    // No arguments are passed; the launch file path, the program folder and m_startMs go with the
    // start, and the lambda runs when the program ends.
    return KeChildPrograms::instance()->startWithLaunchFile(
        programDir(), image, {}, m_startMs, launchFile,
        [self, watched, image](const KeChildPrograms::Ending &ending) {
            // Unwatched programs, or a manager already destroyed, get no handling on exit.
            if (!watched || !self)
                return;
            // Only a classroom program that exits with the failure code, without crashing, turns
            // its last error line into the failure text.
            if (KeLessonLauncher::isClassroomProgram(image) && !ending.crashed
                && ending.exitCode == KeChildPrograms::kFailureExitCode) {
                qCWarning(lcClient).noquote() << "KeMiniLessonManager:" << image << "gave up:" << ending.lastErrorLine;
                self->joinroomFailed(KeLessonLauncher::classroomFailedText(ending.lastErrorLine));
            }
            // Every watched ending, failed or not, asks the lesson list to refresh.
            emit self->lessonlistRenewSignal();
        },
        nullptr);
}

bool KeMiniLessonManager::launchClassroom(const Connection &server)
{
    const bool student = keAccountState().isStudentUser;
    const QString path = launchFilePath(student);
    // The file combines the stored entry answer with the connection values; a failed write starts
    // nothing.
    if (!KeLaunchFiles::writeFile(path, KeLaunchFiles::classroomFile(m_entryAnswer, connectionValues(server)))) {
        failEntry(QStringLiteral("cannot write ") + path);
        return false;
    }
    if (!startWatched(student ? QStringLiteral("minduoroom.exe") : QStringLiteral("minauditroom.exe"), true, path)) {
        failEntry(QStringLiteral("the classroom program did not start"));
        return false;
    }
    // Reached only after a successful start, so the entering view hides only when the program is
    // running.
    emit hideEnterClassRoomItem();
    emit sigJoinClassroom(QStringLiteral("finshClassroom"));
    return true;
}

// ---------------------------------------------------------------- playback

bool KeMiniLessonManager::download(
    const QString &folder, const QString &url, const QString &number, const QString &extension, QString *why)
{
    qDebug().noquote() << "==path==" << folder << url << number << extension;
    const QString dir = KeLaunchFiles::keloDir() + folder + QLatin1Char('/');
    QDir().mkpath(dir);
    // For folder "r1", number "3" and ".mp3" the file is the Kelo directory plus "r1/3.mp3".
    const QString file = dir + number + extension;
    // Only whole files are ever written, so one that is there is kept.
    if (QFileInfo::exists(file))
        return true;
    // Created on first use and parented to this object.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QByteArray body;
    // m_downloadIdleMs limits the GET, and why is filled when it fails.
    if (!KeCheckedGet::get(m_network, request, m_downloadIdleMs, &body, why))
        return false;
    if (body.isEmpty()) {
        *why = QStringLiteral("empty file");
        return false;
    }
    if (!KeLaunchFiles::writeFile(file, body)) {
        *why = QStringLiteral("cannot write ") + file;
        return false;
    }
    return true;
}

QJsonObject KeMiniLessonManager::getPlayBack(QString executionPlanId)
{
    const QPointer<KeMiniLessonManager> self(this);
    // true selects the trailing-space parameter keys used for playback.
    const QJsonObject answer = get(kApi + QStringLiteral("/playback?executionPlanId=%1").arg(executionPlanId), true);
    // An empty answer or a destroyed manager gives an empty object without any message.
    if (!self || answer.isEmpty())
        return {};
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    qDebug().noquote() << "===getPlayBack===" << compact(data);
    // Only platform 2 answers with a non-empty list lead to downloads; others are returned as they
    // came.
    if (data.value(QStringLiteral("platform")).toVariant().toInt() != 2)
        return data;
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    if (list.isEmpty())
        return data;

    // Every entry is checked first: a broken one means nothing is fetched or played.
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        // Each entry needs a safe liveroomId, a number that KeJsonField::isDecimal accepts with 9,
        // and http or https trail and voice URLs.
        if (!v.isObject() || !safeName(KeJsonField::text(e, "liveroomId"))
            || !KeJsonField::isDecimal(KeJsonField::text(e, "number"), 9)
            || !webAddress(e.value(QStringLiteral("trailUrl")).toString())
            || !webAddress(e.value(QStringLiteral("voiceUrl")).toString())) {
            qCWarning(lcClient).noquote() << "KeMiniLessonManager::getPlayBack refuses entry"
                                          << QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
            emit sigMessageBoxInfo(playbackFailedText());
            return data;
        }
    }

    emit setDownValue(0, list.size());
    QString why;
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        const QString number = KeJsonField::text(e, "number");
        // Progress reports the entry's own number, not its position, before that entry's audio is
        // fetched.
        emit downloadChanged(number.toInt());
        // All audio comes first, each file into its own entry's liveroomId folder.
        const bool ok = download(KeJsonField::text(e, "liveroomId"), e.value(QStringLiteral("voiceUrl")).toString(),
            number, QStringLiteral(".mp3"), &why);
        if (!self)
            return {};
        if (!ok) {
            qCWarning(lcClient).noquote() << "KeMiniLessonManager: voice download failed" << why;
            emit downloadFinished();
            emit sigMessageBoxInfo(playbackFailedText());
            return data;
        }
    }
    // Only the last entry's trail is fetched, and its liveroomId and number are what the player
    // receives.
    const QJsonObject last = list.last().toObject();
    const QString liveroomId = KeJsonField::text(last, "liveroomId");
    const QString number = KeJsonField::text(last, "number");
    const bool trailOk
        = download(liveroomId, last.value(QStringLiteral("trailUrl")).toString(), number, QStringLiteral(".txt"), &why);
    if (!self)
        return {};
    // Emitted whether or not the trail download succeeded, so the progress view always closes.
    emit downloadFinished();
    if (!trailOk) {
        qCWarning(lcClient).noquote() << "KeMiniLessonManager: trail download failed" << why;
        emit sigMessageBoxInfo(playbackFailedText());
        return data;
    }
    qDebug().noquote() << "===trailFilePath==="
                       << KeLaunchFiles::documentsDir() + QStringLiteral("/Kelo/") + liveroomId;
    const QString dir = programDir();
    // Started detached from the program folder with no watcher, so its exit causes no list
    // refresh.
    if (!KeProcessControl::instance().startDetached(
            KeProcessControl::instance().programPath(dir, QStringLiteral("minrewindo.exe")),
            playerArguments(liveroomId, number), dir)) {
        qCWarning(lcClient) << "KeMiniLessonManager: the player did not start";
        emit sigMessageBoxInfo(playbackFailedText());
    }
    return data;
}

// ---------------------------------------------------------------- courseware view

void KeMiniLessonManager::getLookCourse(QString executionPlanId)
{
    // The plan id goes into the launch file as a number.
    bool numeric = false;
    // The number check runs first, but the request is still sent; a non-numeric id fails after the
    // answer arrives.
    const qint64 planId = executionPlanId.toLongLong(&numeric);
    const QPointer<KeMiniLessonManager> self(this);
    const QByteArray body
        = getRaw(kApi + QStringLiteral("/catalog/preview/courseware?executionPlanId=%1").arg(executionPlanId));
    if (!self)
        return;
    const QJsonObject answer = parseObject(body);
    // An empty, cut or refused answer leaves the last catalogue in place and starts nothing.
    if (!numeric || answer.isEmpty()
        || answer.value(QStringLiteral("result")).toString().compare(QLatin1String("success"), Qt::CaseInsensitive)
            != 0) {
        qCWarning(lcClient).noquote() << "KeMiniLessonManager::getLookCourse no catalogue for" << executionPlanId
                                      << QString::fromUtf8(body.left(200));
        emit sigMessageBoxInfo(coursewareFailedText());
        return;
    }
    // The raw answer body is saved as the catalogue file before the courseware launch file is
    // written.
    if (!KeLaunchFiles::writeFile(catalogueFilePath(), body)) {
        emit sigMessageBoxInfo(coursewareFailedText());
        return;
    }
    const KeAccountState &account = keAccountState();
    KeLaunchFiles::CoursewareValues values;
    values.passwordHash = account.passwordHash;
    values.apiVersion = QStringLiteral("2.4");
    values.appVersion = KeProcessValues::appVersion();
    values.deviceInfo = account.deviceDescription;
    values.userId = account.userId;
    values.token = account.token;
    values.lessonId = planId;
    values.emptyLessonStatus = true;
    values.miniClass = true;
    // The launch file is written first, and roomview.exe is started unwatched with that file's
    // path; either failure shows the courseware message.
    if (!KeLaunchFiles::writeFile(KeLaunchFiles::coursewareFilePath(), KeLaunchFiles::coursewareFile(values))
        || !startWatched(QStringLiteral("roomview.exe"), false, KeLaunchFiles::coursewareFilePath()))
        emit sigMessageBoxInfo(coursewareFailedText());
}
