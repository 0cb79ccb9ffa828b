/*
 * Turns a named client event into a collector message by looking the event up in a static table.
 * Each row of the table gives the outgoing msgType and an ordered list of members, and each
 * member's Kind says how one member of "data" is filled. build() starts from the run's basic data
 * and applies the members in order, copying, renaming, turning into text or mapping values from
 * the event, lesson or user data. It then stamps actionTime last. An event missing from the table
 * still gets a message, with the basic data and actionTime but no msgType.
 */
#include "keqosmessage.h"

#include <QHash>
#include <QVector>

namespace KeQosMessage {
namespace {

// The rule build() applies for one member. Where a member names no source, the key it reads is the
// member's own key.
enum class Kind {
    Copy, // the member under the same key; removed when absent
    CopyText, // the same, as text ("" when absent)
    Rename, // member <- another key of the event data; removed when absent
    LessonText, // member <- a key of the lesson data, as text
    UserText, // member <- a key of the user data, as text
    Empty, // member = ""
    Channel, // channel number as its name
    AudioType, // "0" -> "1", "1" -> "2"
    ErrTypeOnFailure // errType, only when result reads 0
};

// One entry of a row: key is written into "data". For Rename, LessonText and UserText, source is
// the key read from the other object. It stays nullptr when the value is read under the member's
// own name.
struct Member
{
    Kind kind;
    const char *key;
    const char *source = nullptr;
};

// members are applied in vector order, each writing or removing its own key in the copy of the
// basic data.
struct Row
{
    const char *msgType; // nullptr: same as the event name
    QVector<Member> members;
};

// Only "1", "2" and "3" are mapped to names. Any other text passes through unchanged, so "4" stays
// "4" and an absent value stays "".
QString channelName(const QString &value)
{
    if (value == QLatin1String("1"))
        return QStringLiteral("agora");
    if (value == QLatin1String("2"))
        return QStringLiteral("tencent");
    if (value == QLatin1String("3"))
        return QStringLiteral("netease");
    return value;
}

// Shifts the audio type up by one for "0" and "1" only. "2", "" or any other text passes through
// unchanged.
QString audioType(const QString &value)
{
    if (value == QLatin1String("0"))
        return QStringLiteral("1");
    if (value == QLatin1String("1"))
        return QStringLiteral("2");
    return value;
}

// Built once on the first call as function-local statics, which C++11 initialises exactly once
// even across threads, then returned by reference. A nullptr msgType sends the event name itself,
// while a non-null one replaces it; for example "c2cDelay" goes out as "C2CDelay". Rows with no
// members, such as "camera" and "cameraCall", send only the basic data and actionTime.
const QHash<QString, Row> &table()
{
    using K = Kind;
    // Shared by the teacher's and the student's feedback events.
    static const QVector<Member> feedback { { K::Copy, "lessonId" }, { K::Copy, "socketIp" }, { K::Copy, "className" },
        { K::Copy, "help_user" }, { K::Copy, "help_content" } };
    // lessonType comes from the lesson data as text, overwriting any lessonType in the basic data.
    // The other three members come from the event.
    static const QVector<Member> networkQuality { { K::LessonText, "lessonType", "lessonType" },
        { K::Copy, "currentSocketIp" }, { K::Copy, "lost" }, { K::Copy, "delay" } };
    static const QVector<Member> lessonFields { { K::Copy, "lessonType" }, { K::Copy, "lessonId" },
        { K::Copy, "userId" }, { K::Copy, "userName" }, { K::Copy, "lessonPlanStartTime" },
        { K::Copy, "lessonPlanEndTime" }, { K::Copy, "appVersion" } };
    // Empty blanks lessonType and lessonId even when the basic data carries them. The Finished row
    // appends result and errMsg to the same list.
    static const QVector<Member> schedule { { K::Empty, "lessonType" }, { K::Empty, "lessonId" }, { K::Copy, "userId" },
        { K::Copy, "userName" }, { K::Copy, "appVersion" }, { K::Copy, "actionType" } };
    // Both channel numbers become names. Shared by the "changeAuidoChannelFinished" and
    // "changeAuidoChannel_getmessage" rows.
    static const QVector<Member> channelChanged { { K::Channel, "currentChannel" }, { K::Channel, "beforeChannel" },
        { K::AudioType, "currentAudioType" }, { K::Copy, "actionType" }, { K::Copy, "result" }, { K::Copy, "errMsg" } };
    // The event's lower-case "socketip" is written as "socketIp". The member is removed from data
    // when the event lacks it, so a basic-data socketIp does not go out.
    static const QVector<Member> socketIp { { K::Rename, "socketIp", "socketip" } };
    static const QVector<Member> microphone { { K::Rename, "socketIp", "socketip" }, { K::Copy, "groupId" } };

    static const QHash<QString, Row> rows {
        { QStringLiteral("RUZSkyclass_teacher_click_feedback"), { nullptr, feedback } },
        { QStringLiteral("RUZSkyclass_student_click_feedback"), { nullptr, feedback } },
        { QStringLiteral("lessonBaseInfo"),
            { "enterClassroomFinished",
                { { K::LessonText, "lessonType", "lessonType" }, { K::LessonText, "lessonPlanStartTime", "startTime" },
                    { K::LessonText, "lessonPlanEndTime", "endTime" }, { K::UserText, "appVersion", "appVersion" },
                    { K::Copy, "result" }, { K::Copy, "errMsg" }, { K::ErrTypeOnFailure, "errType" } } } },
        { QStringLiteral("network"), { nullptr, { { K::Copy, "socketIp" } } } },
        { QStringLiteral("audioQuality"),
            { nullptr,
                { { K::Copy, "receivedFrameRate" }, { K::Copy, "videoLost" }, { K::Copy, "audioLost" },
                    { K::Copy, "sendLossRate" }, { K::Copy, "recvLossRate" }, { K::Copy, "channel" } } } },
        { QStringLiteral("camera"), { nullptr, {} } },
        { QStringLiteral("cameraFinished"), { nullptr, { { K::Copy, "result" }, { K::Copy, "errMsg" } } } },
        { QStringLiteral("courseware"),
            { nullptr,
                { { K::CopyText, "coursewareUrl" }, { K::Copy, "startDownLoadTime" }, { K::Copy, "endDownLoadTime" },
                    { K::Copy, "downLoadResult" } } } },
        { QStringLiteral("crash"),
            { nullptr,
                { { K::UserText, "appVersion", "appVersion" }, { K::Copy, "crashTime" }, { K::Copy, "crashMsg" },
                    { K::Copy, "crashType" } } } },
        { QStringLiteral("c2cDelay"),
            { "C2CDelay",
                { { K::CopyText, "socketIp" }, { K::Copy, "tea_s" }, { K::Copy, "server_s" }, { K::Copy, "stu" } } } },
        { QStringLiteral("c2cCircleDelay"),
            { "C2CCircleDelay",
                { { K::CopyText, "socketIp" }, { K::Copy, "tea_s" }, { K::Copy, "server_s" }, { K::Copy, "stu" },
                    { K::Copy, "server_r" }, { K::Copy, "tea_r" } } } },
        { QStringLiteral("appLanuch"), { "appLaunch", { { K::CopyText, "time" }, { K::CopyText, "appVersion" } } } },
        { QStringLiteral("socketIpNetworkQuality"), { nullptr, networkQuality } },
        { QStringLiteral("thirdIpNetworkQuality"), { nullptr, networkQuality } },
        { QStringLiteral("enterClassroom"), { nullptr, lessonFields } },
        { QStringLiteral("enterClassroomFinished"),
            { nullptr,
                lessonFields
                    + QVector<Member> { { K::Copy, "api_name" }, { K::Copy, "result" }, { K::Copy, "errMsg" },
                        { K::ErrTypeOnFailure, "errType" } } } },
        { QStringLiteral("loadScheduleData"), { nullptr, schedule } },
        { QStringLiteral("loadScheduleDataFinished"),
            { nullptr, schedule + QVector<Member> { { K::Copy, "result" }, { K::Copy, "errMsg" } } } },
        { QStringLiteral("changeAuidoChannel"),
            { "changeAudioChannel",
                { { K::Channel, "currentChannel" }, { K::Channel, "doChangeChannel" },
                    { K::AudioType, "currentAudioType" }, { K::Copy, "actionType" } } } },
        { QStringLiteral("changeAuidoChannelFinished"), { "changeAudioChannelFinished", channelChanged } },
        { QStringLiteral("changeAuidoChannel_getmessage"), { "changeAudioChannel_getmessage", channelChanged } },
        { QStringLiteral("cameraCall"), { nullptr, {} } },
        { QStringLiteral("socketDisconnect"), { nullptr, { { K::Copy, "currentSocketIp" }, { K::Copy, "errMsg" } } } },
        { QStringLiteral("changeSocketNetwork"),
            { nullptr,
                { { K::Copy, "currentSocketIp" }, { K::Rename, "actionType", "passive" },
                    { K::Copy, "doChangeSocketIp" } } } },
        { QStringLiteral("changeSocketNetworkFinished"),
            { nullptr,
                { { K::Copy, "currentSocketIp" }, { K::Rename, "actionType", "passive" }, { K::Copy, "beforeSocketIp" },
                    { K::Copy, "result" }, { K::Copy, "errMsg" } } } },
        { QStringLiteral("connectMicrophone"), { nullptr, microphone } },
        { QStringLiteral("connectMicrophoneFinished"), { nullptr, microphone } },
        { QStringLiteral("connectMicrophoneFailed"), { nullptr, microphone } },
        { QStringLiteral("agreeConnectMicrophone"), { nullptr, socketIp } },
        { QStringLiteral("listeningReport"), { nullptr, socketIp } },
        { QStringLiteral("listeningReportFinished"), { nullptr, socketIp } },
        { QStringLiteral("listeningReportFailed"), { nullptr, socketIp + QVector<Member> { { K::Copy, "msg" } } } },
        { QStringLiteral("submit"), { nullptr, socketIp } },
        { QStringLiteral("submitFinished"), { nullptr, socketIp + QVector<Member> { { K::Copy, "url" } } } },
        { QStringLiteral("submitFailed"), { nullptr, socketIp + QVector<Member> { { K::Copy, "msg" } } } },
        { QStringLiteral("ccCourseCompleted"), { nullptr, socketIp } },
    };
    return rows;
}

// A missing key (QJsonObject::value gives Undefined) removes the member, so the basic data's value
// under that key is not sent. A key present with JSON null is inserted as null.
void copyOrRemove(QJsonObject &data, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        data.remove(key);
    else
        data.insert(key, value);
}

} // namespace

// Whole numbers lose their fraction: 3.0 gives "3", and 2.5 gives "2.5". Other doubles use 17
// significant digits, so 0.1 gives "0.10000000000000001". Null, undefined, arrays and objects all
// give an empty string.
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        const qint64 whole = qint64(d);
        return double(whole) == d ? QString::number(whole) : QString::number(d, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool isKnown(const QString &event)
{
    return table().contains(event);
}

// data begins as a copy of sources.basicData, so members the row does not touch keep their basic
// values.
QJsonObject build(const QString &event, const QJsonObject &eventData, const Sources &sources, qint64 actionTime)
{
    QJsonObject message;
    QJsonObject data = sources.basicData;
    // The row is looked up once. When it is missing, the member loop is skipped and the message
    // carries no msgType.
    const auto row = table().constFind(event);
    if (row != table().constEnd()) {
        message.insert(QStringLiteral("msgType"), row->msgType ? QString::fromLatin1(row->msgType) : event);
        for (const Member &m : row->members) {
            const QString key = QString::fromLatin1(m.key);
            // Used by Rename, LessonText and UserText; the other kinds read the member's own key.
            const QString source = m.source ? QString::fromLatin1(m.source) : key;
            switch (m.kind) {
            case Kind::Copy:
                copyOrRemove(data, key, eventData.value(key));
                break;
            case Kind::CopyText:
                // Unlike Copy, the member is always set: an absent value becomes "".
                data.insert(key, text(eventData.value(key)));
                break;
            case Kind::Rename:
                copyOrRemove(data, key, eventData.value(source));
                break;
            case Kind::LessonText:
                data.insert(key, text(sources.lessonData.value(source)));
                break;
            case Kind::UserText:
                data.insert(key, text(sources.userData.value(source)));
                break;
            case Kind::Empty:
                data.insert(key, QString());
                break;
            case Kind::Channel:
                data.insert(key, channelName(text(eventData.value(key))));
                break;
            case Kind::AudioType:
                data.insert(key, audioType(text(eventData.value(key))));
                break;
            case Kind::ErrTypeOnFailure:
                // result is read through text() and then toInt(), so 0, "0", an absent result ("")
                // and any non-numeric text all count as failure. In that case errType is copied or
                // removed. Otherwise the member keeps whatever the basic data had.
                if (text(eventData.value(QLatin1String("result"))).toInt() == 0)
                    copyOrRemove(data, key, eventData.value(key));
                break;
            }
        }
    }
    // Inserted after every member, so it overrides any actionTime from the basic data. A double
    // holds millisecond times exactly up to 2^53.
    data.insert(QStringLiteral("actionTime"), double(actionTime));
    message.insert(QStringLiteral("data"), data);
    return message;
}

} // namespace KeQosMessage
