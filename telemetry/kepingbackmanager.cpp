/*
 * Turns tracking events into LogEntry protocol-buffer records and posts them as raw bytes to the
 * tracking URL. postRecord stamps the current time, encodeRecord fills the base info from the
 * device facts copied at construction plus the product and user info set later, adds live info for
 * listed events and the extras, and post sends the bytes and remembers the reply in m_inFlight.
 * replyFinished looks the record up by its reply; on error it keeps it in m_failed with a raised
 * resend count and emits sinalFail, which arms the single-shot resend timer whose timeout posts
 * every kept record again. The setters must run before postRecord, because each record reads their
 * values when it is encoded.
 */
#include "kepingbackmanager.h"

#include "ketelemetryconfig.h"
#include "ketelemetrylog.h"
#include "logentry.pb.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkReply>

namespace kelopingback {
namespace {

// The enum value a text names; false, leaving the field unset, for any other text.
template<typename Enum> bool lookUp(const QHash<QString, Enum> &table, const QString &text, Enum *out)
{
    // A single hash lookup; *out is written only on a match, so callers read their enum only when
    // true comes back.
    const auto it = table.constFind(text);
    if (it == table.constEnd())
        return false;
    *out = it.value();
    return true;
}

// Company texts accepted from setProductInfo; any other text, including a different case, leaves
// company unset in the record.
const QHash<QString, LogEntry::Company> kCompanies { { QStringLiteral("KELO"), LogEntry::KELO },
    { QStringLiteral("HALDO"), LogEntry::HALDO }, { QStringLiteral("XQONLINE"), LogEntry::XQONLINE } };
// User kinds accepted from setUserInfo; an unlisted kind leaves usertype unset.
const QHash<QString, LogEntry::UserType> kUserTypes { { QStringLiteral("STU"), LogEntry::STU },
    { QStringLiteral("TEA"), LogEntry::TEA }, { QStringLiteral("CC"), LogEntry::CC },
    { QStringLiteral("CR"), LogEntry::CR }, { QStringLiteral("AUDIT"), LogEntry::AUDIT } };
// Matched against the device facts' connectionKind; the G rows match only if that text carries
// such a value.
const QHash<QString, LogEntry::NetType> kNetTypes { { QStringLiteral("G2"), LogEntry::G2 },
    { QStringLiteral("G3"), LogEntry::G3 }, { QStringLiteral("G4"), LogEntry::G4 },
    { QStringLiteral("G5"), LogEntry::G5 }, { QStringLiteral("wifi"), LogEntry::WIFI },
    { QStringLiteral("cable"), LogEntry::CABLE } };

// The caller's record type 0..8 as written; false for the others (not written).
bool logTypeOf(int type, LogEntry::LogType *out)
{
    // Indexed by the caller's type: 4, 5 and 6 all map to APP, so type 5 encodes as APP and type 7
    // as REFRESH.
    static const LogEntry::LogType table[] = { LogEntry::LOGTYPE_DEFAULT, LogEntry::CLICK, LogEntry::PV,
        LogEntry::HEARTBEAT, LogEntry::APP, LogEntry::APP, LogEntry::APP, LogEntry::REFRESH, LogEntry::SEARCH };
    // The array holds 9 entries, so -1 or 9 return false and the record goes out with no type set.
    if (type < 0 || type >= int(sizeof table / sizeof table[0]))
        return false;
    *out = table[type];
    return true;
}

// Exact, case-sensitive matches; any other text, including an empty one, gives LESSONTYPE_DEFAULT
// rather than leaving the field unset.
LogEntry::LessonType lessonTypeOf(const QString &text)
{
    if (text == QLatin1String("AUDITION"))
        return LogEntry::AUDITION;
    if (text == QLatin1String("ORDER"))
        return LogEntry::ORDER;
    if (text == QLatin1String("AUDITION_U"))
        return LogEntry::AUDITION_U;
    if (text == QLatin1String("AUDITION_N"))
        return LogEntry::AUDITION_N;
    return LogEntry::LESSONTYPE_DEFAULT;
}

// Protobuf string fields take std::string; passing the explicit length keeps the full UTF-8 byte
// count.
std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Built on the first call, with the URL read then and the facts from KeDeviceFacts::current(); C++
// runs the lambda once even if first calls race. The manager has no parent and is never deleted.
PingbackManager *PingbackManager::instance()
{
    static PingbackManager *manager = [] {
        const QString url = KeTelemetryConfig::serviceUrl(
            KeTelemetryConfig::Tracking, QStringLiteral("https"), QStringLiteral("/buryPoint/pc"));
        qDebug().noquote() << "GetPushUrl" << url;
        return new PingbackManager(url, KeDeviceFacts::current());
    }();
    return manager;
}

// The facts are held by value, so every record carries what was read at construction.
PingbackManager::PingbackManager(const QString &pushUrl, const KeDeviceFacts &facts, QObject *parent)
    : QObject(parent)
    , m_pushUrl(pushUrl)
    , m_facts(facts)
{
    // Every reply of m_network, first posts and resends alike, ends in replyFinished.
    connect(&m_network, &QNetworkAccessManager::finished, this, &PingbackManager::replyFinished);
    // A failure only arms the timer through this connection; replyFinished itself never posts
    // again.
    connect(this, &PingbackManager::sinalFail, this, &PingbackManager::onAgainPostData);
    // Single-shot: one timeout resends the whole batch kept so far, and a later failure arms it
    // again.
    m_resendTimer.setSingleShot(true);
    m_resendTimer.setInterval(kResendDelayMs);
    connect(&m_resendTimer, &QTimer::timeout, this, &PingbackManager::resendKept);
}

void PingbackManager::setProductInfo(const QString &company, const QString &business, const QString &version)
{
    m_company = company;
    m_business = business;
    m_version = version;
}

void PingbackManager::setUserInfo(const QString &userId, const QString &userKind)
{
    m_userId = userId;
    m_userKind = userKind;
}

// Compared with the event name by exact match in encodeRecord.
void PingbackManager::setLiveInfoEvents(const QStringList &events)
{
    m_liveInfoEvents = events;
}

// Only lessonId, lessonType, serverip and classType are read from it, each only when the key is
// present.
void PingbackManager::setLiveInfo(const QJsonObject &info)
{
    m_liveInfo = info;
}

// Time is a parameter, so the same inputs and state always give the same bytes.
QByteArray PingbackManager::encodeRecord(
    const QString &event, int type, const QMap<QString, QString> &extra, qint64 time) const
{
    LogEntry entry;
    LogEntry::BaseInfo *base = entry.mutable_baseinfo();
    base->set_time(time);
    base->set_sessionid(utf8(m_facts.sessionId));
    base->set_uuid(utf8(m_facts.hardwareAddress));
    LogEntry::Company company;
    // An unknown company text leaves the field unset rather than writing a default.
    if (lookUp(kCompanies, m_company, &company))
        base->set_company(company);
    base->set_sdkversion(LogEntry::V100);
    base->set_userid(utf8(m_userId));
    LogEntry::UserType userType;
    if (lookUp(kUserTypes, m_userKind, &userType))
        base->set_usertype(userType);
    LogEntry::LogType logType;
    if (logTypeOf(type, &logType))
        base->set_type(logType);
    // An empty event leaves eventid unset and also skips the live-info block below.
    if (!event.isEmpty())
        base->set_eventid(utf8(event));
    LogEntry::NetType netType;
    if (lookUp(kNetTypes, m_facts.connectionKind, &netType))
        base->set_nettype(netType);
    base->set_operatortype(LogEntry::OPERATOR_UNKNOW);
    // Always 1, resends included, because kept records are posted again as the same bytes.
    base->set_requestcnt(1);
    base->set_business(utf8(m_business));
    base->set_os(LogEntry::PC);
    base->set_appversion(utf8(m_version));
    base->set_apptype("corvana");
    base->set_deviceinfo(utf8(m_facts.deviceDescription));
    base->set_osversion(utf8(m_facts.osName));

    if (!event.isEmpty() && m_liveInfoEvents.contains(event)) {
        // Present even when it stays empty: the service counts these events by it.
        LogEntry::LiveInfo *live = entry.mutable_liveinfo();
        // A key present with a non-string value gives empty text through toString.
        if (m_liveInfo.contains(QLatin1String("lessonId")))
            live->set_lessonid(utf8(m_liveInfo.value(QLatin1String("lessonId")).toString()));
        if (m_liveInfo.contains(QLatin1String("lessonType")))
            live->set_lessontype(lessonTypeOf(m_liveInfo.value(QLatin1String("lessonType")).toString()));
        if (m_liveInfo.contains(QLatin1String("serverip")))
            live->set_serverip(utf8(m_liveInfo.value(QLatin1String("serverip")).toString()));
        if (m_liveInfo.contains(QLatin1String("classType")))
            live->set_classtype(utf8(m_liveInfo.value(QLatin1String("classType")).toString()));
    }

    // QMap iterates in key order, so XBKsocketIpNetworkQuality's extras go out as currentSocketIp,
    // delay, lost.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
        LogEntry::ExtraInfo *info = entry.add_extrainfo();
        info->set_key(utf8(it.key()));
        info->set_value(utf8(it.value()));
    }

    // The buffer is sized exactly to ByteSizeLong, which SerializeToArray needs: it fails on a
    // smaller buffer.
    const size_t size = entry.ByteSizeLong();
    qDebug("len %d", int(size));
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (!entry.SerializeToArray(bytes.data(), bytes.size())) {
        qDebug() << "SerializeToArray"
                 << "fail";
        // postRecord treats the empty result as "drop this event".
        return {};
    }
    return bytes;
}

// The time is taken in seconds at this call; a resend keeps that time because the bytes are
// reused.
void PingbackManager::postRecord(const QString &event, int type, const QMap<QString, QString> &extra)
{
    const QByteArray bytes = encodeRecord(event, type, extra, QDateTime::currentSecsSinceEpoch());
    if (bytes.isEmpty())
        return;
    // Resends 0 marks a first post.
    post(Record { bytes, 0 });
}

// Posts are not awaited; m_inFlight maps each reply to its record so replyFinished knows which
// bytes failed, and a record posted twice has two entries under distinct replies.
void PingbackManager::post(const Record &record)
{
    QNetworkRequest request = KeTelemetryConfig::request(m_pushUrl);
    request.setRawHeader("Content-Type", "application/octet-stream");
    qDebug().noquote() << "UrlRequestPost" << record.bytes.toHex();
    m_inFlight.insert(m_network.post(request, record.bytes), record);
}

void PingbackManager::replyFinished(QNetworkReply *reply)
{
    // deleteLater rather than delete, because the reply is still read below.
    reply->deleteLater();
    // take removes the entry; a reply missing from the map yields a default Record with empty
    // bytes and 0 resends.
    const Record record = m_inFlight.take(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcTelemetry).noquote() << "PingbackManager::replyFinished" << reply->errorString();
        // With kMaxResends 3 a failed record is kept after its first, second and third post; when
        // the fourth post fails it has resends 3 and is given up, so four posts in all.
        if (record.resends < kMaxResends) {
            // At kMaxKept (200) the oldest kept record is dropped to make room for this one.
            if (m_failed.size() >= kMaxKept)
                m_failed.removeFirst();
            m_failed.append(Record { record.bytes, record.resends + 1 });
        } else {
            qCDebug(lcTelemetry) << "PingbackManager: record given up after" << record.resends << "resends";
        }
        // Emitted on every failure, even for a given-up record; onAgainPostData then arms the
        // timer only if something is kept.
        emit sinalFail();
        emit postFinished(false);
        return;
    }
    // The body is only logged; any reply without a network error counts as delivered.
    qDebug().noquote() << "QNetworkReply::NoError" << QString::fromUtf8(reply->readAll());
    emit postFinished(true);
}

// The isActive check keeps a run of failures from pushing the resend back: the first failure fixes
// when the batch goes, kResendDelayMs (10000 by default) later.
void PingbackManager::onAgainPostData()
{
    if (!m_failed.isEmpty() && !m_resendTimer.isActive())
        m_resendTimer.start();
}

void PingbackManager::resendKept()
{
    // m_failed is emptied before posting, so failures of these posts fill a fresh list and arm a
    // new timer run instead of looping here.
    const QList<Record> kept = std::exchange(m_failed, {});
    for (const Record &record : kept)
        post(record);
}

} // namespace kelopingback
