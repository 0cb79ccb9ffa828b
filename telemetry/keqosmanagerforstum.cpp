/*
 * Student-side QoS reporter that does use the collector queue. getPushMsg builds a compact JSON
 * message through KeQosMessage from the basic, lesson and user data and a timestamp corrected by
 * the server clock; addBePushedMsg queues it, and writeMsgToLocalBuffer saves one into the buffer
 * file that the next initCollector sends. queryClock posts a signed form to the clock service, and
 * onClockReply stores the server-minus-local offset in milliseconds. It also holds a
 * change-channel flag and the last join-mic action id for callers.
 */
#include "keqosmanagerforstum.h"

#include "keqosmessage.h"
#include "ketelemetryconfig.h"
#include "ketelemetrylog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace {

// Refused answers are dropped, 404 answers are queued again, and a text already waiting in the
// queue is not queued twice.
const KeQosCollector::Policy kPolicy { "KeQosManagerForStuM", false, true, true };

} // namespace

KeQosManagerForStuM *KeQosManagerForStuM::instance()
{
    static KeQosManagerForStuM *manager = [] {
        auto *m = new KeQosManagerForStuM;
        // Runs before initQosManager, so this first request is signed while userData, and with it
        // the token, is still empty.
        m->queryClock();
        return m;
    }();
    return manager;
}

KeQosManagerForStuM::KeQosManagerForStuM(const Options &options, QObject *parent)
    : KeQosCollector(kPolicy, options, parent)
{
    connect(&m_clockNetwork, &QNetworkAccessManager::finished, this, &KeQosManagerForStuM::onClockReply);
}

void KeQosManagerForStuM::queryClock(const QString &clockUrl, int limitMs)
{
    // An explicit clock URL wins; otherwise the configured Clock service over http with the /now
    // path.
    const QString url = clockUrl.isEmpty() ? KeTelemetryConfig::serviceUrl(KeTelemetryConfig::Clock,
                            QStringLiteral("http"), QStringLiteral("/now"), options().configDir)
                                           : clockUrl;
    // Parameters in key order, signed as the API signs.
    const QString pairs = QStringLiteral("timestamp=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral("&token=")
        + userData().value(QLatin1String("token")).toString();
    // The same Latin-1 bytes are hashed and sent, so the body matches its MD5 signature, written
    // as upper-case hex; the timestamp uses local time in yyyyMMddhhmmss.
    const QByteArray sign = QCryptographicHash::hash(pairs.toLatin1(), QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray body = pairs.toLatin1() + "&sign=" + sign;

    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // The transfer is aborted when no data moves for limitMs, which ends in an error reply.
    request.setTransferTimeout(limitMs);
    m_clockNetwork.post(request, body);
}

void KeQosManagerForStuM::onClockReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // A failed reply, or one without success true, leaves m_timeDifference at its previous value.
    if (reply->error() != QNetworkReply::NoError || !answer.value(QLatin1String("success")).toBool()) {
        qCDebug(lcTelemetry).noquote() << "KeQosManagerForStuM: no server clock" << reply->errorString();
        emit clockQueried(false);
        return;
    }
    // Read through QVariant so a number or a numeric string both give milliseconds; a server 1000
    // ms ahead gives +1000, added to every message timestamp.
    const qint64 serverMs = answer.value(QLatin1String("data")).toVariant().toLongLong();
    m_timeDifference = serverMs - QDateTime::currentMSecsSinceEpoch();
    qCDebug(lcTelemetry) << "KeQosManagerForStuM: clock offset" << m_timeDifference << "ms";
    emit clockQueried(true);
}

void KeQosManagerForStuM::initQosManager(QString initData, QString userType)
{
    // Only the collector's start-up runs; no lesson id is taken here.
    initCollector(initData, userType);
}

QString KeQosManagerForStuM::getPushMsg(const QString &msgHeaderType, const QJsonObject &msgData)
{
    // Stamped with local milliseconds plus the clock offset, 0 until a clock reply succeeds.
    const QJsonObject message = KeQosMessage::build(msgHeaderType, msgData, { basicData(), lessonData(), userData() },
        QDateTime::currentMSecsSinceEpoch() + m_timeDifference);
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    qDebug().noquote() << "KeQosManagerForStuM::getPushMsg msgObj" << text;
    return text;
}

void KeQosManagerForStuM::addBePushedMsg(QString msgHeaderType, QJsonObject msgData)
{
    // Checked before the message is built, to skip that work once the collector has stopped.
    if (isStopped())
        return;
    // An identical text already queued is left out; the false return is ignored.
    enqueue(getPushMsg(msgHeaderType, msgData), true);
}

void KeQosManagerForStuM::writeMsgToLocalBuffer(QString msgHeaderType, QJsonObject msgData)
{
    QFile file(bufferPath());
    // Truncate keeps only the latest message, replacing one not yet read by a start-up.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        qCDebug(lcTelemetry).noquote() << "KeQosManagerForStuM::writeMsgToLocalBuffer cannot open" << file.fileName();
        return;
    }
    file.write(getPushMsg(msgHeaderType, msgData).toUtf8());
    file.flush();
    file.close();
}

qlonglong KeQosManagerForStuM::getTimeDifference()
{
    return m_timeDifference;
}

bool KeQosManagerForStuM::getIsChangeChannel()
{
    return m_changeChannel;
}

void KeQosManagerForStuM::setChangeChannelValue(bool isChangeChannels)
{
    m_changeChannel = isChangeChannels;
}

QString KeQosManagerForStuM::makeJoinMicActionId()
{
    // Ids made within the same second must differ: a proper random source,
    // not one seeded with the time.
    QString id;
    // Six decimal digits, leading zeros included, e.g. "042917".
    for (int i = 0; i < 6; ++i)
        id += QChar(QLatin1Char('0').unicode() + QRandomGenerator::global()->bounded(10));
    m_joinMicActionId = id;
    return id;
}

QString KeQosManagerForStuM::getJoinMicActionId()
{
    return m_joinMicActionId;
}

QString KeQosManagerForStuM::getH5NeedBasicData()
{
    const QJsonObject basic = basicData();
    const auto value = [&basic](const char *key) {
        return basic.value(QLatin1String(key)).toString();
    };
    // Values come from basicData, so a field dropped there as missing reads as empty; appVersion
    // comes from userData directly, and operatorType is always empty.
    return QStringLiteral("&appType=kelo&appDeviceType=PC&deviceInfo=") + value("deviceInfo")
        + QStringLiteral("&deviceIdentity=") + value("deviceIdentity") + QStringLiteral("&osVersion=")
        + value("osVersion") + QStringLiteral("&appVersion=") + userData().value(QLatin1String("appVersion")).toString()
        + QStringLiteral("&operatorType=") + QStringLiteral("&netType=") + value("networkType");
}
