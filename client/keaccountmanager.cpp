/*
 * Talks to the account service for the signed-in user and keeps what it learns in the shared
 * keAccountState(). Most calls are synchronous form posts through the KeHttpClient. Their JSON
 * answers go through parseObject, which returns an empty object for an unreadable body, so a
 * failed call lands in each method's failure branch. login fills the account state and then starts
 * the asynchronous small-class token request on a separate QNetworkAccessManager; that reply
 * arrives in onGetMiniClassToken. checkVersion caches its result in m_version and m_updateData,
 * and getValuationResult stores an id in m_evaluationId, for the getters to read later.
 */
#include "keaccountmanager.h"

#include "keaccountstate.h"
#include "keclientlog.h"
#include "kehttpclient.h"
#include "keprocessvalues.h"
#include "keservicehosts.h"
#include "kesigning.h"
#include "kestartup.h"

#include <debuglog.h>
#include <kedeployment.h>
#include <keqosevents.h>
#include <ketextencryptor.h>
#include <systemvalues.h>

#include <keredact.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTextStream>

namespace {

QJsonObject parseObject(const QByteArray &body)
{
    // A body that is not valid JSON, or whose top level is an array, gives an empty object, so
    // callers see missing keys rather than an error.
    return QJsonDocument::fromJson(body).object();
}

QString compact(const QJsonObject &object)
{
    // Single-line JSON text, used only for the log lines.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The record is a line per field: a value must not carry a line break.
QString recordField(const QString &value)
{
    // Example: " 138\r\n00 " becomes "13800", so the field cannot split into two record lines.
    QString v = value.trimmed();
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    return v;
}

} // namespace

KeAccountManager *KeAccountManager::instance()
{
    // Built on first use, bound to the shared HTTP client, and never deleted; the function-local
    // static makes the first construction happen once.
    static KeAccountManager *manager = new KeAccountManager(KeHttpClient::instance());
    return manager;
}

KeAccountManager::KeAccountManager(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
{
    // Until checkVersion runs, version() reports the running version with no update and status 0.
    m_version = QJsonObject { { QStringLiteral("version"), KeProcessValues::appVersion() },
        { QStringLiteral("update"), false }, { QStringLiteral("status"), 0 } };
}

QString KeAccountManager::apiUrl(const char *path) const
{
    // Plain concatenation, so every path passed in starts with "/".
    return m_http->baseUrl() + QLatin1String(path);
}

// ---------------------------------------------------------------- login

bool KeAccountManager::isLoginSuccess(const QJsonObject &answer)
{
    // The code may arrive as a JSON string or number; toVariant().toString() compares both as
    // text, so only a value whose text is exactly "00000" passes, and a number 0 gives "0" and
    // fails.
    return answer.contains(QStringLiteral("code"))
        && answer.value(QStringLiteral("code")).toVariant().toString().toLower() == QLatin1String("00000");
}

QString KeAccountManager::loginFailureMessage(const QJsonObject &answer)
{
    const QString message = answer.value(QStringLiteral("message")).toString();
    // An empty or missing message, as in an unreadable answer, falls back to the fixed
    // network-failure text.
    return message.isEmpty() ? QStringLiteral("登录失败: 网络异常") : message;
}

void KeAccountManager::login(const QString &userName, const QString &password)
{
    KeAccountState &account = keAccountState();
    // The profile of this login carries this login's password.
    account.password = password;
    // The server receives only this hash; the same hash is stored as passwordHash once the login
    // succeeds.
    const QString hash = KeSigning::md5Hex(password);

    KeParams params { { QStringLiteral("mobileNo"), userName }, { QStringLiteral("password"), hash },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("sysInfo"), QStringLiteral("WIN") }, { QStringLiteral("deviceInfo"), QStringLiteral("1") },
        { QStringLiteral("umengAppKey"), QStringLiteral("1") }, { QStringLiteral("appSource"), QStringLiteral("KELO") },
        { QStringLiteral("loginType"), 0 } };
    const QJsonObject answer = parseObject(m_http->httpPostForm(apiUrl("/user/userLogin"), params));
    qDebug().noquote() << "KeAccountManager::login: " << KeRedact::text(compact(answer));

    // On failure the token and profile fields keep their previous values; only password has
    // already been replaced.
    if (!isLoginSuccess(answer)) {
        const QString message = loginFailureMessage(answer);
        emit loginFailed(message);
        qDebug().noquote() << "KeAccountManager::login" << KeRedact::text(compact(answer));
        return;
    }

    // The profile request must come after the token is stored, because the token is its only
    // parameter.
    account.token = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
    const QJsonObject profileAnswer = parseObject(m_http->httpPostForm(
        apiUrl("/user/getUserInfoByToken"), KeParams { { QStringLiteral("token"), account.token } }));
    qDebug().noquote() << "KeAccountManager::getApiUserInfo" << KeRedact::text(compact(profileAnswer));
    const QJsonObject data = profileAnswer.value(QStringLiteral("data")).toObject();
    account.realName = data.value(QStringLiteral("realName")).toString();
    account.nickName = data.value(QStringLiteral("nickName")).toString();
    account.headPicture = data.value(QStringLiteral("headUrl")).toString();
    // toLongLong keeps a large numeric id in whole-number form; converting the JSON double
    // straight to text could yield exponent notation. A missing userId leaves an empty string.
    account.userId = data.contains(QStringLiteral("userId"))
        ? QString::number(data.value(QStringLiteral("userId")).toVariant().toLongLong())
        : QString();
    account.mobileNo = data.value(QStringLiteral("mobileNo")).toString();
    account.passwordHash = hash;
    account.loginName = userName;
    account.loginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    const QJsonObject profile { { QStringLiteral("realName"), account.realName },
        { QStringLiteral("headPicture"), account.headPicture }, { QStringLiteral("password"), account.password },
        { QStringLiteral("nickName"), account.nickName },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() }, { QStringLiteral("userId"), account.userId },
        { QStringLiteral("token"), account.token }, { QStringLiteral("mobileNo"), account.mobileNo } };

    // Placed after userId is set, because the token request body carries it; the reply arrives
    // later, so miniClassToken may still be empty when the signals below fire.
    requestMiniClassToken();
    emit teacherInfoChanged(profile);
    emit loginSucceed(QStringLiteral("登录成功"));

    KeParams linkMan;
    linkMan.insert(QStringLiteral("appVersion"), KeProcessValues::appVersion());
    linkMan.insert(QStringLiteral("apiVersion"), KeProcessValues::apiVersion());
    linkMan.insert(QStringLiteral("token"), account.token);
    linkMan.insert(QStringLiteral("timestamp"), KeSigning::timestamp());
    // Signing comes after every field is inserted, so the signature covers the complete parameter
    // set.
    KeSigning::sign(linkMan, false);
    // A second synchronous call, made only after the success signals have been emitted.
    emit linkManInfo(parseObject(m_http->httpPostForm(apiUrl("/contract/getLinkMan"), linkMan)));
}

void KeAccountManager::getUserLoginStatus(const QString &userName, const QString &password)
{
    KeParams params { { QStringLiteral("mobileNo"), userName },
        { QStringLiteral("password"), KeSigning::md5Hex(password) },
        { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
        { QStringLiteral("sysInfo"), QStringLiteral("WIN") }, { QStringLiteral("deviceInfo"), QStringLiteral("1") },
        { QStringLiteral("umengAppKey"), QStringLiteral("1") }, { QStringLiteral("appSource"), QStringLiteral("KELO") },
        { QStringLiteral("type"), QStringLiteral("stu") }, { QStringLiteral("timestamp"), KeSigning::timestamp() } };
    // Unlike login, this request carries a timestamp and is signed before posting.
    KeSigning::sign(params, false);
    const QJsonObject answer = parseObject(m_http->httpPostForm(apiUrl("/user/login"), params));
    // sigTokenFail is raised only when a result field is present and differs from success; an
    // unreadable answer has no result and raises nothing.
    if (answer.contains(QStringLiteral("result"))
        && answer.value(QStringLiteral("result")).toString().toLower() != QLatin1String("success")) {
        emit sigTokenFail();
        qDebug().noquote() << "KeAccountManager::findLogin::Fail" << KeRedact::text(compact(answer));
    }
}

// ---------------------------------------------------------------- version

QJsonObject KeAccountManager::versionFromAnswer(const QJsonObject &answer, int versionCode, QJsonObject *updateData)
{
    QJsonObject version { { QStringLiteral("version"), KeProcessValues::appVersion() } };
    // Both fields must match, message in any case as SUCCESS and result in any case as success;
    // otherwise updateData is left untouched.
    const bool ok = answer.value(QStringLiteral("message")).toString().toUpper() == QLatin1String("SUCCESS")
        && answer.value(QStringLiteral("result")).toString().toLower() == QLatin1String("success");
    if (ok) {
        const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
        if (updateData)
            *updateData = data;
        // Example: running versionCode 10 and server versionCode 12 with isForce 1 give {version,
        // update: true, status: 1}. An equal or lower server code gives update false and status 0.
        if (versionCode < data.value(QStringLiteral("versionCode")).toVariant().toInt()) {
            version.insert(QStringLiteral("update"), true);
            version.insert(QStringLiteral("status"), data.value(QStringLiteral("isForce")).toVariant().toInt());
            return version;
        }
    }
    version.insert(QStringLiteral("update"), false);
    version.insert(QStringLiteral("status"), 0);
    return version;
}

QJsonObject KeAccountManager::checkVersion()
{
    const bool publicTest = keProcessValues().publicTest;
    // The beta build and the regular build ask about different app names.
    const QString appName = publicTest ? QStringLiteral("stu_pc_beta") : QStringLiteral("stu_pc_1v1");
    qDebug() << "KeAccountManager::getLatestVersion" << (publicTest ? "公测版本" : "非公测版本")
             << apiUrl("/version/getLatestVersion");
    const KeParams params { { QStringLiteral("appName"), appName },
        { QStringLiteral("versionName"), KeProcessValues::appVersion() },
        { QStringLiteral("versionCode"), QString::number(KeProcessValues::versionCode()) },
        { QStringLiteral("apiVersion"), KeProcessValues::apiVersion() } };
    const QJsonObject answer = parseObject(m_http->httpPostForm(apiUrl("/version/getLatestVersion"), params));
    m_version = versionFromAnswer(answer, KeProcessValues::versionCode(), &m_updateData);
    // Logs the raw answer only when no update was found and the result was not exactly success.
    if (!m_version.value(QStringLiteral("update")).toBool()
        && answer.value(QStringLiteral("result")).toString() != QLatin1String("success"))
        qDebug().noquote() << "KeAccountManager::getLatestVersion" << compact(answer);
    return m_version;
}

// ---------------------------------------------------------------- saved record

QString KeAccountManager::recordPath() const
{
    // The record file sits in the same directory as the executable named by exePath.
    return QFileInfo(keProcessValues().exePath).absoluteDir().filePath(QStringLiteral("Qutt.dll"));
}

bool KeAccountManager::saveUserInfo(const QString &userName, const QString &password, int rememberPwd, int autoLogin,
    int stu, int parentRemindShown, int firstLeaveShown)
{
    // The plain password stays on disk only when the student asked for it.
    const QStringList lines { recordField(userName), rememberPwd == 1 ? recordField(password) : QString(),
        QString::number(rememberPwd == 1 ? 1 : 0), QString::number(autoLogin == 1 ? 1 : 0),
        QString::number(stu == 1 ? 1 : 0), QString::number(parentRemindShown == 1 ? 1 : 0),
        QString::number(firstLeaveShown == 1 ? 1 : 0) };
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + "\r\n";

    // Replaced whole, never left half-written.
    QSaveFile file(recordPath());
    // The record keeps the password for the next sign-in: the user's only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcClient) << "KeAccountManager::saveUserInfo cannot write" << recordPath();
        return false;
    }
    return true;
}

QJsonArray KeAccountManager::getUserLoginInfo() const
{
    const QString path = recordPath();
    qDebug() << "getUserLoginInfo::" << path;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "KeAccountManager::getUserLoginInfo" << path;
        return {};
    }
    QJsonArray record;
    // Reads at most 64 KiB. Splitting on LF leaves the CR on each line, and trimmed() removes it
    // below.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (int i = 0; i < lines.size() && record.size() < 7; ++i) {
        // Only an empty final piece is dropped. An empty middle line, such as a password that was
        // not remembered, is kept as an empty field.
        if (i == lines.size() - 1 && lines[i].trimmed().isEmpty())
            break; // after the last line break
        record.append(QString::fromLocal8Bit(lines[i]).trimmed());
    }
    // A short record still gives the window all seven fields.
    while (!record.isEmpty() && record.size() < 7)
        record.append(QString());
    return record;
}

// ---------------------------------------------------------------- password, leave, SQ

void KeAccountManager::updatePassword(const QString &oldPwd, const QString &newPwd)
{
    KeParams params { { QStringLiteral("oldPassword"), KeSigning::md5Hex(oldPwd) },
        { QStringLiteral("newPassword"), KeSigning::md5Hex(newPwd) } };
    // Signing follows addCommonParams so the signature sees the full parameter set.
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QJsonObject answer = parseObject(m_http->httpPostFormLong(apiUrl("/person/setting/changePassword"), params));
    // The success signal goes out only for result success; any other answer is logged and nothing
    // is emitted.
    if (answer.value(QStringLiteral("result")).toString().toLower() == QLatin1String("success"))
        emit updatePasswordChanged();
    else
        qDebug().noquote() << "KeAccountManager::updatePassword" << compact(answer);
}

int KeAccountManager::insertLeave(const QString &lessonId, const QString &reason)
{
    KeParams params { { QStringLiteral("studentFid"), keAccountState().userId },
        { QStringLiteral("lessonFid"), lessonId }, { QStringLiteral("applyFrom"), QStringLiteral("PC") },
        { QStringLiteral("applyReason"), reason } };
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QByteArray body = m_http->httpPostFormLong(apiUrl("/app/leave/insertLeave"), params);
    // Success is recognized only by the fixed confirmation text anywhere in the body; any other
    // body returns 0.
    return QString::fromUtf8(body).contains(QStringLiteral("新增请假成功")) ? 1 : 0;
}

QJsonObject KeAccountManager::getLeaveLastCount()
{
    KeParams params { { QStringLiteral("userId"), keAccountState().userId },
        { QStringLiteral("leaveVersion"), QStringLiteral("1.0") } };
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QByteArray body = m_http->httpPostFormLong(apiUrl("/app/leave/leaveLastCount"), params);
    const QJsonObject answer = parseObject(body);
    // The check looks for the exact bytes result":"success in the raw body, so an answer with
    // spaces around the colon counts as a failure.
    if (!body.contains("result\":\"success")) {
        qDebug().noquote() << "KeAccountManager::getLeaveLastCount" << QString::fromUtf8(body);
        return {};
    }
    // One shape for the screen: both counts, as whole numbers.
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QJsonObject counts = data;
    for (const char *key : { "remainCountYear", "remainCountHour" })
        counts.insert(QLatin1String(key), data.value(QLatin1String(key)).toVariant().toInt());
    return counts;
}

int KeAccountManager::evaluationFromData(const QJsonObject &data, QString *id)
{
    const QJsonArray list = data.value(QStringLiteral("leaveList")).toArray();
    // With no list, the status comes from data itself and id is left unchanged.
    if (list.isEmpty())
        return data.value(QStringLiteral("status")).toVariant().toInt();
    int best = 0;
    QDateTime bestTime;
    for (int i = 0; i < list.size(); ++i) {
        // Entries whose createdOn does not parse with this format are never chosen over a valid
        // one; if none parses, best stays 0 and the first entry is used.
        const QDateTime created = QDateTime::fromString(
            list[i].toObject().value(QStringLiteral("createdOn")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.z"));
        // Strictly later only: the first of equal ones wins.
        if (created.isValid() && (!bestTime.isValid() || created > bestTime)) {
            best = i;
            bestTime = created;
        }
    }
    const QJsonObject chosen = list[best].toObject();
    if (id)
        *id = QString::number(chosen.value(QStringLiteral("id")).toVariant().toLongLong());
    return chosen.value(QStringLiteral("status")).toVariant().toInt();
}

int KeAccountManager::getValuationResult()
{
    KeParams params { { QStringLiteral("userId"), keAccountState().userId },
        { QStringLiteral("status"), QStringLiteral("2") } };
    KeSigning::addCommonParams(params);
    KeSigning::sign(params);
    const QByteArray body = m_http->httpPostFormLong(apiUrl("/pli/findevaluation"), params);
    qDebug().noquote() << "allresult " << QString::fromUtf8(body);
    // The chosen id is kept in m_evaluationId, which evaluationId() and the adapter's getUserId
    // return.
    return evaluationFromData(parseObject(body).value(QStringLiteral("data")).toObject(), &m_evaluationId);
}

// ---------------------------------------------------------------- location

QString KeAccountManager::locationFromAnswer(const QByteArray &answer)
{
    const QString rectangle = parseObject(answer).value(QStringLiteral("rectangle")).toString();
    const QStringList corners = rectangle.split(QLatin1Char(';'));
    // Exactly two corners separated by ";" are required; any other shape returns empty, and locate
    // then leaves the stored location unchanged.
    if (rectangle.isEmpty() || corners.size() != 2)
        return {};
    double v[4];
    for (int c = 0; c < 2; ++c) {
        const QStringList pair = corners[c].split(QLatin1Char(','));
        if (pair.size() != 2)
            return {};
        for (int k = 0; k < 2; ++k) {
            bool ok = false;
            v[c * 2 + k] = pair[k].trimmed().toDouble(&ok);
            if (!ok)
                return {};
        }
    }
    // The midpoint of the two corners. Example: "116.0,39.0;117.0,40.0" gives lng 117 − 0.5 =
    // 116.5 and lat 40 − 0.5 = 39.5, returned as "116.5000,39.5000".
    const double lng = v[2] - (v[2] - v[0]) * 0.5;
    const double lat = v[3] - (v[3] - v[1]) * 0.5;
    return QString::number(lng, 'f', 4) + QLatin1Char(',') + QString::number(lat, 'f', 4);
}

QString KeAccountManager::cleanDeviceDescription(QString text)
{
    // Removes line breaks, slashes, control byte 0x02 and JSON punctuation. "|" is not in the set,
    // so the separator added by locate survives.
    for (const QChar c : { QChar('\r'), QChar('\n'), QChar('\\'), QChar(0x02), QChar('/'), QChar('}'), QChar('{'),
             QChar(';'), QChar(':'), QChar(','), QChar('"'), QChar(']'), QChar('[') })
        text.remove(c);
    return text;
}

void KeAccountManager::locate()
{
    const QString key = QString::fromUtf8(KeDeployment::kIpLocationKey);
    // The signature is the MD5 of the signed source of {key} followed by the secret, and the
    // request carries it as sig.
    const QString sig = KeSigning::md5Hex(KeSigning::signSource(KeParams { { QStringLiteral("key"), key } })
        + QString::fromUtf8(KeDeployment::kIpLocationSecret));
    const QString url = QStringLiteral("http://") + KeServiceHosts::host(KeServiceHosts::IpLocation)
        + QStringLiteral("/v3/ip?key=") + key + QStringLiteral("&sig=") + sig;
    const QByteArray answer = m_http->httpGet(url);
    qDebug().noquote() << "KeAccountManager::getLocation::data" << QString::fromUtf8(answer);

    const QString location = locationFromAnswer(answer);
    // When the answer is unusable, both location and deviceDescription stay as they were.
    if (location.isEmpty())
        return;
    KeAccountState &account = keAccountState();
    account.location = location;
    QString sku = KeSystemValues::biosValue(QStringLiteral("SystemSKU"));
    QString manufacturer = KeSystemValues::biosValue(QStringLiteral("SystemManufacturer"));
    // "#" is removed here because cleanDeviceDescription does not strip it.
    sku.remove(QLatin1Char('#'));
    manufacturer.remove(QLatin1Char('#'));
    // Each successful call appends to the existing text. Example: an empty description,
    // manufacturer "ABC#" and SKU "X1" give "ABC|X1".
    account.deviceDescription
        = cleanDeviceDescription(account.deviceDescription + manufacturer + QLatin1Char('|') + sku);
}

void KeAccountManager::updateLatLng(const QString &lng, const QString &lat)
{
    // Overwrites any location found by locate, in the same "lng,lat" order.
    keAccountState().location = lng + QLatin1Char(',') + lat;
}

// ---------------------------------------------------------------- small-class token

void KeAccountManager::requestMiniClassToken()
{
    const QString stage = m_http->stageName();
    const QString url = KeServiceHosts::liveRoomUrl(stage, QStringLiteral("/v1.0.0/openapi/sts/getToken"));

    const QByteArray key = KeDeployment::kTextKey;
    // The certificate is the key encrypted with KeTextEncryptor under the same key and the
    // deployment IV.
    const QString certificate = KeTextEncryptor(key, KeDeployment::kTextIv).encrypt(QString::fromLatin1(key));
    const QString body
        = QStringLiteral(R"({"appid": "%3","certificate": "%2","userId": "%1","userType": 1})")
              .arg(keAccountState().userId, certificate, QString::fromUtf8(KeDeployment::kLiveRoomAppId));
    qDebug().noquote() << "KeAccountManager::getMiniClassToken()" << stage << KeRedact::url(url)
                       << KeRedact::text(body);

    // The network object and its single finished connection are created on the first call only;
    // later calls reuse them, so each reply reaches onGetMiniClassToken exactly once.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &KeAccountManager::onGetMiniClassToken);
    }
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    m_network->post(request, body.toUtf8());
}

void KeAccountManager::onGetMiniClassToken(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    const QJsonObject answer = parseObject(body);
    // Overwritten on every reply, so a failed or unreadable answer clears any earlier token.
    keAccountState().miniClassToken
        = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
    qDebug().noquote() << "KeAccountManager::onGetMiniClassToken"
                       << (keAccountState().miniClassToken.isEmpty() ? "no token" : "token received")
                       << KeRedact::text(body);
    // The reply is released with deleteLater because this slot runs inside the reply's own
    // finished signal.
    reply->deleteLater();
}

// ---------------------------------------------------------------- events

void KeAccountManager::upLoadChangeRoleEvent(const QString &roleText)
{
    const QString role
        = roleText.contains(QStringLiteral("家长")) ? QStringLiteral("切换至家长") : QStringLiteral("切换至学生");
    KeQosEvents::send(QStringLiteral("switchIdentity"), QJsonObject { { QStringLiteral("switchRole"), role } });
}

void KeAccountManager::doUplaodLogFile()
{
    // With the token of now; the worker uploads a copy of these values.
    DebugLog::instance()->setUploadValues(KeStartup::debugLogUpload());
    // setUploadValues comes first so the detached upload works from values holding the current
    // token.
    DebugLog::instance()->uploadTodayDetached();
}

QString KeAccountManager::getCurrentStage() const
{
    return m_http->stageName();
}
