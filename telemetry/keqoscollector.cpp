/*
 * Base of the QoS reporters: keeps a first-in, first-out queue of JSON message texts and sends
 * them one at a time to the collector URL. A single-shot push timer drives checkPushMsgToServe,
 * which moves the front message into m_current and posts it; onPushMsgToServerReply rearms the
 * timer only after handling the answer, so queued messages go one after another. The Policy
 * decides whether refused or 404-answered messages are queued again, m_queuedTexts counts
 * identical texts so duplicates can be skipped, and enough 404 answers stop the collector for
 * good. initCollector must run before subclasses build messages, since it loads the device facts,
 * lesson, user and basic data they read.
 */
#include "keqoscollector.h"

#include "ketelemetryconfig.h"
#include "ketelemetrylog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {

bool isJson(const QByteArray &text)
{
    // Only the error code is used; the parsed document is discarded.
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

// The timer starts at once: with an empty queue checkPushMsgToServe just rearms it, polling every
// pushIntervalMs (200 by default). initCollector reads the URL again later.
KeQosCollector::KeQosCollector(const Policy &policy, const Options &options, QObject *parent)
    : QObject(parent)
    , m_policy(policy)
    , m_options(options)
{
    m_pushUrl = configuredPushUrl();
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(options.pushIntervalMs);
    connect(&m_pushTimer, &QTimer::timeout, this, &KeQosCollector::checkPushMsgToServe);
    connect(&m_network, &QNetworkAccessManager::finished, this, &KeQosCollector::onPushMsgToServerReply);
    m_pushTimer.start();
}

KeQosCollector::~KeQosCollector() = default;

QString KeQosCollector::configuredPushUrl() const
{
    // An explicit URL in the options wins; otherwise the configured Qos service with the https
    // scheme and the /client path.
    if (!m_options.pushUrl.isEmpty())
        return m_options.pushUrl;
    return KeTelemetryConfig::serviceUrl(
        KeTelemetryConfig::Qos, QStringLiteral("https"), QStringLiteral("/client"), m_options.configDir);
}

QString KeQosCollector::bufferPath() const
{
    // One fixed file in the config folder carries a single message from one run to the next start.
    return QDir(KeTelemetryConfig::folder(m_options.configDir)).filePath(QStringLiteral("crash.dll"));
}

int KeQosCollector::initCollector(const QString &initData, const QString &userType)
{
    m_pushUrl = configuredPushUrl();
    qDebug().noquote() << "pushUrl" << m_pushUrl;
    m_facts = KeDeviceFacts::current();

    QFile buffer(bufferPath());
    // If the file cannot be opened for reading and writing it stays in place and nothing is
    // queued.
    if (buffer.exists() && buffer.open(QIODevice::ReadWrite)) {
        const QByteArray text = buffer.readAll();
        buffer.close();
        // Removed as soon as it is read, so a message never delivered in this run is not read
        // again at the next start.
        buffer.remove();
        if (isJson(text))
            enqueue(QString::fromUtf8(text), true);
    }

    m_userType = userType;
    // Expects "lesson JSON###user JSON": "A###B###C" gives 3 pieces and uses the first two, while
    // text without "###" gives 1 piece and no lesson or user data.
    const QStringList pieces = initData.split(QStringLiteral("###"));
    if (pieces.size() >= 2) {
        const QJsonDocument lesson = QJsonDocument::fromJson(pieces.at(0).toUtf8());
        // Only the lesson document's data member is kept; an unparsable or non-object piece leaves
        // the earlier value in place.
        if (lesson.isObject())
            m_lessonData = lesson.object().value(QLatin1String("data")).toObject();
        const QJsonDocument user = QJsonDocument::fromJson(pieces.at(1).toUtf8());
        if (user.isObject())
            m_userData = user.object();
    }
    // Start-up knows no lesson and no user yet.
    if (pieces.size() >= 2)
        buildBasicData(m_lessonData, m_userData);
    else
        buildBasicData({}, {});
    // The piece count lets callers tell a full init (2 or more) from start-up.
    return pieces.size();
}

void KeQosCollector::buildBasicData(const QJsonObject &lesson, const QJsonObject &user)
{
    const auto lessonText = [&lesson](const char *key) {
        return lesson.value(QLatin1String(key));
    };
    // Rebuilt from scratch on every call from m_facts, so the facts must be loaded first; a
    // missing lessonType becomes empty text and stays, while a missing lessonId is dropped below.
    m_basicData = QJsonObject {
        { QStringLiteral("appType"), QStringLiteral("kelo") },
        { QStringLiteral("appDeviceType"), QStringLiteral("PC") },
        { QStringLiteral("appVersion"), user.value(QLatin1String("appVersion")) },
        { QStringLiteral("lessonType"),
            lesson.contains(QLatin1String("lessonType")) ? lessonText("lessonType") : QJsonValue(QString()) },
        { QStringLiteral("deviceType"), QStringLiteral("PC") },
        { QStringLiteral("deviceInfo"), m_facts.deviceDescription },
        { QStringLiteral("deviceIdentity"), m_facts.hardwareAddress },
        { QStringLiteral("osVersion"), m_facts.osName },
        { QStringLiteral("lessonId"), lessonText("lessonId") },
        { QStringLiteral("userType"), m_userType },
        { QStringLiteral("userName"), user.value(QLatin1String("userName")) },
        { QStringLiteral("userId"), user.value(QLatin1String("id")) },
        { QStringLiteral("networkType"), m_facts.connectionKind },
        { QStringLiteral("operatorType"), QString() },
    };
    // Members the lesson or user data lacks are left out, not written as null.
    for (auto it = m_basicData.begin(); it != m_basicData.end();) {
        // value() of a missing key is undefined, so e.g. appVersion disappears when the user data
        // lacks it, while empty strings stay.
        if (it.value().isUndefined() || it.value().isNull())
            it = m_basicData.erase(it);
        else
            ++it;
    }
}

bool KeQosCollector::enqueue(const QString &text, bool checkIdentical)
{
    if (m_stopped)
        return false;
    // A text counts as queued while its counter is present.
    if (checkIdentical && m_queuedTexts.contains(text))
        return false;
    // New messages start with 0 sends.
    take(Entry { text, 0 });
    return true;
}

void KeQosCollector::take(const Entry &entry)
{
    // Every push goes through here so the queue and the text counts stay in step.
    m_queue.push_back(entry);
    ++m_queuedTexts[entry.text];
}

void KeQosCollector::checkPushMsgToServe()
{
    if (m_stopped)
        return;
    // Nothing to send: rearm and poll again after the interval.
    if (m_queue.empty()) {
        m_pushTimer.start();
        return;
    }
    // Stopped even though single-shot, since this public slot may be called while the timer still
    // runs.
    m_pushTimer.stop();
    m_current = m_queue.front();
    m_queue.pop_front();
    // The counter drops by one and is removed at zero, so a second copy of the same text still
    // counts as queued.
    auto count = m_queuedTexts.find(m_current.text);
    if (count != m_queuedTexts.end() && --count.value() <= 0)
        m_queuedTexts.erase(count);
    // Counts posts including this one; requeueCurrent compares it with maxSends.
    ++m_current.sends;

    QNetworkRequest request = KeTelemetryConfig::request(m_pushUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The answer arrives in onPushMsgToServerReply; the timer stays stopped until then.
    m_network.post(request, m_current.text.toUtf8());
}

void KeQosCollector::requeueCurrent(bool checkIdentical)
{
    // With maxSends 5 a message is posted at most five times: after the fifth post it holds sends
    // 5 and is dropped.
    if (m_current.sends >= m_options.maxSends) {
        qCDebug(lcTelemetry).noquote() << QLatin1String(m_policy.logName) + QLatin1String(": message given up after")
                                       << m_current.sends << "sends";
        return;
    }
    // With skipIdentical the message is dropped when the same text already waits in the queue.
    if (m_stopped || (checkIdentical && m_queuedTexts.contains(m_current.text)))
        return;
    // Goes to the back with its send count kept, behind messages queued since.
    take(m_current);
}

void KeQosCollector::onPushMsgToServerReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString name = QLatin1String(m_policy.logName);
    if (reply->error() == QNetworkReply::NoError) {
        // A body that is not a JSON object gives an empty object and an empty result, which counts
        // as refused.
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString result = answer.value(QLatin1String("result")).toString();
        qDebug().noquote() << name + QLatin1String("::onPushMsgToServerReply(") << result
                           << QJsonDocument(answer).toJson(QJsonDocument::Compact);
        // Any success clears the run of 404s, so notFoundLimit counts 404s since the last success,
        // not in total.
        if (result == QLatin1String("success"))
            m_notFound = 0;
        else if (m_policy.requeueRefused)
            requeueCurrent(m_policy.skipIdentical);
        m_pushTimer.start();
        emit messageAnswered();
        return;
    }

    // Status 0 when no HTTP answer came, e.g. on a connection failure; that takes the non-404 path
    // and is queued again whatever the policy, within the send limit.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug().noquote() << name + QLatin1String("::onPushMsgToServerReply error") << reply->error() << status;
    if (status != 404) {
        requeueCurrent(m_policy.skipIdentical);
        m_pushTimer.start();
        emit messageAnswered();
        return;
    }
    if (m_policy.requeueNotFound)
        requeueCurrent(m_policy.skipIdentical);
    // With the default limit 20, the twentieth 404 since the last success stops the collector; the
    // timer is then not rearmed, so nothing more is sent.
    if (++m_notFound >= m_options.notFoundLimit) {
        // The collector is not there: stop sending, and stop keeping what
        // would never be sent.
        m_stopped = true;
        m_queue.clear();
        m_queuedTexts.clear();
        qCDebug(lcTelemetry).noquote() << name + QLatin1String(": collector not found") << m_notFound
                                       << "times, reporting stops";
    } else {
        m_pushTimer.start();
    }
    // Emitted on every path, including the stop.
    emit messageAnswered();
}
