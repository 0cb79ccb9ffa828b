/*
 * Turns named client events into tracking records through the shared PingbackManager rather than
 * the collector's JSON queue. extraKeys lists which members of each event's data become record
 * extras, liveInfoEvents names the events whose records also carry the lesson's live info, and
 * recordType picks HEARTBEAT for the quality samples. init runs the collector's start-up, takes
 * the lesson id and hands the live-info list to the record sender; reportEvent then turns each
 * event into extras and posts one record.
 */
#include "keqosmanager.h"

#include "kepingbackmanager.h"
#include "keqosmessage.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>

namespace {

// Refused answers go back into the queue, 404 answers do not, and identical texts are not checked.
const KeQosCollector::Policy kPolicy { "KeQosManager", true, false, false };

// Record types as PingbackManager's logTypeOf reads them: 1 maps to CLICK and 3 to HEARTBEAT.
constexpr int kClick = 1;
constexpr int kHeartbeat = 3;

const QHash<QString, QStringList> &extraKeys()
{
    static const QStringList studentId { QStringLiteral("student_id") };
    static const QStringList feedback { QStringLiteral("className"), QStringLiteral("help_user"),
        QStringLiteral("help_content") };
    // Keys are listed per event, but the QMap built from them sorts them by key.
    static const QHash<QString, QStringList> table {
        { QStringLiteral("RUZSkyclass_teacher_click_reward"), studentId },
        { QStringLiteral("RUZSkyclass_teacher_click_authorization"), studentId },
        { QStringLiteral("RUZSkyclass_teacher_click_mute"), studentId },
        { QStringLiteral("RUZSkyclass_teacher_click_OnStage"), studentId },
        { QStringLiteral("RUZSkyclass_teacher_click_DownStage"), studentId },
        { QStringLiteral("XBKsocketIpNetworkQuality"),
            { QStringLiteral("currentSocketIp"), QStringLiteral("lost"), QStringLiteral("delay") } },
        { QStringLiteral("XBKenterClassroom"),
            { QStringLiteral("lessonId"), QStringLiteral("lessonType"), QStringLiteral("lessonPlanStartTime"),
                QStringLiteral("lessonPlanEndTime") } },
        { QStringLiteral("XBKenterClassroomFinished"),
            { QStringLiteral("lessonPlanStartTime"), QStringLiteral("lessonPlanEndTime"), QStringLiteral("result"),
                QStringLiteral("errMsg") } },
        { QStringLiteral("XBKcamera"), { QStringLiteral("cameraStatus") } },
        { QStringLiteral("XBKsocketDisconnect"), { QStringLiteral("currentSocketIp"), QStringLiteral("errMsg") } },
        { QStringLiteral("XBKaudioQuality"),
            { QStringLiteral("channel"), QStringLiteral("sendLossRate"), QStringLiteral("recvLossRate"),
                QStringLiteral("receivedFrameRate"), QStringLiteral("videoLost"), QStringLiteral("audioLost"),
                QStringLiteral("sender_userid"), QStringLiteral("sender_usertype") } },
        { QStringLiteral("XBKcourseware"),
            { QStringLiteral("coursewareUrl"), QStringLiteral("startDownLoadTime"), QStringLiteral("endDownLoadTime"),
                QStringLiteral("fileName"), QStringLiteral("fileType"), QStringLiteral("downLoadResult") } },
        { QStringLiteral("RUZSkyclass_teacher_click_feedback"), feedback },
        { QStringLiteral("RUZSkyclass_student_click_feedback"), feedback },
        { QStringLiteral("switchIdentity"), { QStringLiteral("switchRole") } },
    };
    return table;
}

} // namespace

KeQosManager *KeQosManager::instance()
{
    // Built on the first call and tied to the process's PingbackManager, which instance() creates
    // then if it does not exist yet.
    static KeQosManager *manager = new KeQosManager(kelopingback::PingbackManager::instance());
    return manager;
}

// records is not owned and must outlive this manager.
KeQosManager::KeQosManager(kelopingback::PingbackManager *records, const Options &options, QObject *parent)
    : KeQosCollector(kPolicy, options, parent)
    , m_records(records)
{ }

const QStringList &KeQosManager::liveInfoEvents()
{
    // init hands this same list to the PingbackManager; an event not listed gets no LiveInfo
    // block.
    static const QStringList names {
        QStringLiteral("RUZSkyclass_teacher_click_class"),
        QStringLiteral("RUZSkyclass_teacher_click_pointer"),
        QStringLiteral("RUZSkyclass_teacher_remove_pointer"),
        QStringLiteral("RUZSkyclass_teacher_click_timer"),
        QStringLiteral("RUZSkyclass_teacher_click_selection"),
        QStringLiteral("RUZSkyclass_teacher_click_responder"),
        QStringLiteral("RUZSkyclass_teacher_click_countdown"),
        QStringLiteral("RUZSkyclass_teacher_click_reward"),
        QStringLiteral("RUZSkyclass_teacher_click_authorization"),
        QStringLiteral("RUZSkyclass_teacher_click_mute"),
        QStringLiteral("RUZSkyclass_teacher_click_Allmute"),
        QStringLiteral("RUZSkyclass_teacher_click_OnStage"),
        QStringLiteral("RUZSkyclass_teacher_click_DownStage"),
        QStringLiteral("RUZSkyclass_student_click_responder"),
        QStringLiteral("XBKsocketIpNetworkQuality"),
        QStringLiteral("XBKenterClassroom"),
        QStringLiteral("XBKcamera"),
        QStringLiteral("XBKsocketDisconnect"),
        QStringLiteral("XBKaudioQuality"),
        QStringLiteral("XBKcourseware"),
        QStringLiteral("RUZSkyclass_teacher_click_feedback"),
        QStringLiteral("RUZSkyclass_student_click_feedback"),
    };
    return names;
}

bool KeQosManager::isKnown(const QString &event)
{
    static const QStringList others { QStringLiteral("appLanuch"),
        QStringLiteral("RUZSkyclass_student_result_responder"), QStringLiteral("XBKcameraCall") };
    // "appLanuch" is known only through others; an event in none of the three lists returns false.
    return extraKeys().contains(event) || liveInfoEvents().contains(event) || others.contains(event);
}

int KeQosManager::recordType(const QString &event)
{
    // XBKaudioQuality gives 3 (HEARTBEAT), XBKcamera gives 1 (CLICK), and unknown events get 1
    // too.
    if (event == QLatin1String("XBKsocketIpNetworkQuality") || event == QLatin1String("XBKsocketDisconnect")
        || event == QLatin1String("XBKaudioQuality"))
        return kHeartbeat;
    return kClick;
}

QMap<QString, QString> KeQosManager::extraEntries(const QString &event, const QJsonObject &data)
{
    QMap<QString, QString> extra;
    // An event without a row gets an empty key list and so an empty map.
    for (const QString &key : extraKeys().value(event)) {
        const QJsonValue value = data.value(key);
        // Sent as the decimal text of its integer: 1 becomes "1", and a missing or non-number
        // value becomes "0".
        if (key == QLatin1String("cameraStatus"))
            extra.insert(key, QString::number(value.toInt()));
        else
            extra.insert(key, value.isString() ? value.toString() : QString());
    }
    return extra;
}

void KeQosManager::init(const QString &initData, const QString &userType)
{
    // With fewer than two "###" pieces only start-up runs; the lesson id and the live-info list
    // stay as they were.
    if (initCollector(initData, userType) < 2)
        return;
    // Lesson data that did not parse stayed as it was, and so does the id.
    m_lessonId = KeQosMessage::text(lessonData().value(QLatin1String("lessonId")));
    // Set again on every full init, replacing any list set elsewhere.
    m_records->setLiveInfoEvents(liveInfoEvents());
}

void KeQosManager::reportEvent(const QString &event, const QJsonObject &data)
{
    const QMap<QString, QString> extra = extraEntries(event, data);
    // Built only for the log line below.
    QJsonObject logged;
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        logged.insert(it.key(), it.value());
    qDebug().noquote() << "KeQosManager::getPushMsg msgObj" << QJsonDocument(logged).toJson(QJsonDocument::Compact);
    // Posted whether or not isKnown holds: an event outside the tables still goes out as CLICK
    // with no extras.
    m_records->postRecord(event, recordType(event), extra);
}
