/*
 * Reads the classroom launch file: two JSON objects joined by "###". The first is a server answer
 * whose "data" object describes the lesson; the second holds the connection values. parse checks
 * the needed members in a fixed order and stops at the first problem, putting its message in error
 * and leaving the later fields at their defaults. readFile adds file-level checks before calling
 * parse. apply copies a parsed launch into StudentData and the shared request values.
 */
#include "keliveroomlaunch.h"

#include <kejsonfield.h>
#include <studentdata.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kIncomplete = QStringLiteral("教室启动文件不完整: ");
const QString kWrong = QStringLiteral("教室启动文件有误: ");

// A port as the client writes it: decimal text.
bool readPort(const QJsonObject &map, const char *key, int minimum, int *port, QString *error)
{
    // A missing or null member reports the file as incomplete; any other bad value reports it as
    // wrong.
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        *error = kIncomplete + QStringLiteral("缺少 ") + QLatin1String(key);
        return false;
    }
    const QString text = value.toString();
    const int number = text.toInt();
    // The value must be a JSON string that KeJsonField::isDecimal accepts for 5, and must lie from
    // minimum to 65535. A JSON number is refused, because toString gives it no text.
    if (!value.isString() || !KeJsonField::isDecimal(text, 5) || number < minimum || number > 65535) {
        *error = kWrong + QLatin1String(key) + QStringLiteral(" 不是有效的端口");
        return false;
    }
    *port = number;
    return true;
}

// A text member that may be missing; a number in its place is taken as its text.
QString optionalText(const QJsonObject &object, const char *key)
{
    // Gives the member's text through KeJsonField::text, for a member that may be missing or hold
    // a number.
    return KeJsonField::text(object, key);
}

bool readPerson(const QJsonObject &object, const char *idKey, Student *person, QString *error)
{
    const QJsonValue id = object.value(QLatin1String(idKey));
    // Without the id member, the person keeps the id it already has (empty for a new Student).
    // When the member is present, an id of "0" is refused as not a number.
    if (!id.isUndefined() && !id.isNull()) {
        person->m_userId = KeJsonField::id(object, idKey);
        if (person->m_userId == QLatin1String("0")) {
            *error = kWrong + QLatin1String(idKey) + QStringLiteral(" 不是数字");
            return false;
        }
    }
    // The remaining person fields are optional and never cause an error.
    person->m_realName = optionalText(object, "realName");
    person->m_headPicture = optionalText(object, "headPicture");
    person->m_mobileNo = optionalText(object, "mobileNo");
    person->m_type = optionalText(object, "type");
    return true;
}

} // namespace

KeLiveRoomLaunch KeLiveRoomLaunch::readFile(const QString &path, bool smallClass, bool listener)
{
    KeLiveRoomLaunch launch;
    launch.smallClass = smallClass;
    launch.listener = listener;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // A missing file, an unopenable file and a file of only whitespace each give their own message
    // with the file name.
    if (!file.exists()) {
        launch.error = QStringLiteral("找不到教室启动文件: ") + name;
        return launch;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        launch.error = QStringLiteral("无法打开教室启动文件: ") + name;
        return launch;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        launch.error = QStringLiteral("教室启动文件是空的: ") + name;
        return launch;
    }
    // The bytes are taken as UTF-8.
    return parse(QString::fromUtf8(bytes), smallClass, listener);
}

KeLiveRoomLaunch KeLiveRoomLaunch::parse(const QString &text, bool smallClass, bool listener)
{
    KeLiveRoomLaunch l;
    l.smallClass = smallClass;
    l.listener = listener;
    // Only the first "###" splits the text; everything after it is the second document.
    const int cut = text.indexOf(QLatin1String("###"));
    // Blank text is checked before the separator, so it reports as empty rather than as missing
    // "###".
    if (text.trimmed().isEmpty()) {
        l.error = QStringLiteral("教室启动文件是空的");
        return l;
    }
    if (cut < 0) {
        l.error = kIncomplete + QStringLiteral("缺少 ###");
        return l;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(text.left(cut).toUtf8());
    if (!answer.isObject()) {
        l.error = kIncomplete + QStringLiteral("课程信息无法读取");
        return l;
    }
    const QJsonDocument values = QJsonDocument::fromJson(text.mid(cut + 3).toUtf8());
    if (!values.isObject()) {
        l.error = kIncomplete + QStringLiteral("连接参数无法读取");
        return l;
    }
    const QJsonObject map = values.object();
    const QJsonValue dataValue = answer.object().value(QLatin1String("data"));
    if (!dataValue.isObject()) {
        // A missing data member reports the file as incomplete; a data member of another kind
        // reports it as wrong.
        l.error = (dataValue.isUndefined() || dataValue.isNull() ? kIncomplete + QStringLiteral("缺少 data")
                                                                 : kWrong + QStringLiteral("data 不是对象"));
        return l;
    }
    const QJsonObject data = dataValue.toObject();

    // Where the room is.
    const QJsonValue address = map.value(QLatin1String("address"));
    if (address.isUndefined() || address.isNull()) {
        l.error = kIncomplete + QStringLiteral("缺少 address");
        return l;
    }
    l.address = address.toString().trimmed();
    // After trimming, the address must be a string of 1 to 255 characters with no whitespace, '/',
    // '#' or '?'.
    if (!address.isString() || l.address.isEmpty() || l.address.size() > 255
        || l.address.contains(QRegularExpression(QStringLiteral("[\\s/#?]")))) {
        l.error = kWrong + QStringLiteral("address 不是有效的地址");
        return l;
    }
    // A small class takes its TCP port from "tcpPort", a one-to-one lesson from "port", with
    // minimum 1. udpPort may be 0 here; the UDP check below refuses that.
    if (!readPort(map, smallClass ? "tcpPort" : "port", 1, &l.port, &l.error)
        || !readPort(map, "udpPort", 0, &l.udpPort, &l.error))
        return l;

    // Who we are.
    const QJsonValue id = map.value(QLatin1String("id"));
    if (id.isUndefined() || id.isNull()) {
        l.error = kIncomplete + QStringLiteral("缺少 id");
        return l;
    }
    // The id must be a JSON string that isDecimal accepts for 19.
    if (!id.isString() || !KeJsonField::isDecimal(id.toString(), 19)) {
        l.error = kWrong + QStringLiteral("id 不是数字");
        return l;
    }
    l.selfId = id.toString();

    // How to reach it.
    const QJsonValue socketFlag = data.value(QLatin1String("socketFlag"));
    // socketFlag is optional and may be a number or text: 1 selects TCP and 2 selects UDP. Without
    // it, the tcp member keeps its default.
    if (!socketFlag.isUndefined() && !socketFlag.isNull()) {
        const int flag = socketFlag.isDouble() ? socketFlag.toInt() : socketFlag.toString().toInt();
        if (flag != 1 && flag != 2) {
            l.error = kWrong + QStringLiteral("socketFlag 不是 1 或 2");
            return l;
        }
        l.tcp = flag == 1;
    }
    // UDP needs a real port. For example, socketFlag 2 with udpPort "0" passes readPort but fails
    // here.
    if (!l.tcp && l.udpPort == 0) {
        l.error = kWrong + QStringLiteral("udpPort 不是有效的端口");
        return l;
    }

    // Which room.
    const char *roomKey = smallClass ? "liveroomId" : "lessonId";
    const QJsonValue room = data.value(QLatin1String(roomKey));
    if (room.isUndefined() || room.isNull()) {
        l.error = kIncomplete + QStringLiteral("缺少 ") + QLatin1String(roomKey);
        return l;
    }
    if (smallClass) {
        // The live room id comes as text or as a number; it names the
        // media channel and the files, so only plain characters.
        l.roomId = KeJsonField::text(room);
        // The whole id must be 1 to 64 letters, digits, '_' or '-'.
        if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,64}$")).match(l.roomId).hasMatch()) {
            l.error = kWrong + QStringLiteral("liveroomId 不是有效的编号");
            return l;
        }
    } else {
        // A lessonId that KeJsonField::id gives as "0" is refused.
        l.roomId = KeJsonField::id(data, roomKey);
        if (l.roomId == QLatin1String("0")) {
            l.error = kWrong + QStringLiteral("lessonId 不是数字");
            return l;
        }
    }

    // The teacher and the students.
    const QJsonValue teacher = data.value(QLatin1String("teacher"));
    if (!teacher.isUndefined() && !teacher.isNull()) {
        if (!teacher.isObject()) {
            l.error = kWrong + QStringLiteral("teacher 不是对象");
            return l;
        }
        if (!readPerson(teacher.toObject(), "teacherId", &l.teacher, &l.error))
            return l;
        // The teacher's type is always cleared, whatever the file says.
        l.teacher.m_type.clear();
    }
    if (smallClass) {
        // The live room names its teacher by id at the top when it can.
        const QJsonValue teacherId = data.value(QLatin1String("teacherId"));
        // A top-level teacherId replaces the id read from the teacher object; teacherName only
        // fills a name that is still empty.
        if (!teacherId.isUndefined() && !teacherId.isNull()) {
            l.teacher.m_userId = KeJsonField::id(data, "teacherId");
            if (l.teacher.m_userId == QLatin1String("0")) {
                l.error = kWrong + QStringLiteral("teacherId 不是数字");
                return l;
            }
        }
        if (l.teacher.m_realName.isEmpty())
            l.teacher.m_realName = optionalText(data, "teacherName");
        l.title = optionalText(data, "roomName");
    } else {
        const QJsonValue students = data.value(QLatin1String("student"));
        if (!students.isUndefined() && !students.isNull()) {
            if (!students.isArray()) {
                l.error = kWrong + QStringLiteral("student 不是列表");
                return l;
            }
            for (const QJsonValue &value : students.toArray()) {
                Student student;
                // A non-object entry or a bad id stops the parse. readPerson sets no error for a
                // non-object entry, so the general message fills in.
                if (!value.isObject() || !readPerson(value.toObject(), "id", &student, &l.error)) {
                    if (l.error.isEmpty())
                        l.error = kWrong + QStringLiteral("student 不是对象列表");
                    return l;
                }
                // Entries without an id are skipped rather than refused.
                if (!student.m_userId.isEmpty())
                    l.students.append(student);
            }
        }
        l.qqSign = optionalText(data, "qqSign");
        l.title = optionalText(data, "title");
    }

    l.token = optionalText(map, "token");
    l.apiVersion = optionalText(map, "apiVersion");
    l.appVersion = optionalText(map, "appVersion");
    l.userName = optionalText(map, "userName");
    l.lessonType = optionalText(map, "lessonType");
    l.mobileNo = optionalText(map, "mobileNo");
    l.md5Pwd = optionalText(map, "MD5Pwd");
    l.deviceInfo = optionalText(map, "deviceInfo");
    l.logTime = optionalText(map, "logTime");
    const QString lat = optionalText(map, "lat");
    const QString lng = optionalText(map, "lng");
    // An empty lat or lng leaves the field at its default.
    if (!lat.isEmpty())
        l.lat = lat;
    if (!lng.isEmpty())
        l.lng = lng;
    return l;
}

void KeLiveRoomLaunch::apply(StudentData *data) const
{
    // The one address serves as both the server and the preferred address.
    data->m_serverAddress = address;
    data->m_preferredAddress = address;
    data->m_port = port;
    data->m_udpPort = udpPort;
    data->m_isTcpProtocol = tcp;
    data->m_token = token;
    data->m_apiVersion = apiVersion;
    data->m_appVersion = appVersion;
    data->m_userName = userName;
    data->m_lessonType = lessonType;
    data->m_mobileNo = mobileNo;
    data->m_md5Pwd = md5Pwd;
    data->m_deviceInfo = deviceInfo;
    data->m_logTime = logTime;
    data->m_lat = lat;
    data->m_lng = lng;
    data->m_qqSign = qqSign;
    data->m_lessonId = roomId;
    data->m_curriculumTitle = title;
    data->m_teacher = teacher;

    // Our own entry goes last: the media channels take the last listed
    // student's id as ours. Two people under one id would clash in the room.
    Student self;
    self.m_userId = selfId;
    self.m_realName = userName;
    self.m_type = listener ? QString() : QStringLiteral("A");
    data->m_studentList.clear();
    for (const Student &s : students) {
        if (s.m_userId == selfId) {
            const QString type = self.m_type;
            self = s;
            if (self.m_type.isEmpty())
                self.m_type = type;
            if (self.m_realName.isEmpty())
                self.m_realName = userName;
        } else {
            data->m_studentList.append(s);
        }
    }
    // Our entry is appended even when the file does not list us.
    data->m_studentList.append(self);
    data->m_selfStudent = self;

    // These request values are shared process-wide, so the last apply sets them for everyone who
    // reads them.
    StudentData::RequestValues &request = StudentData::requestValues();
    request.token = token;
    request.apiVersion = apiVersion;
    request.appVersion = appVersion;
    request.lessonId = roomId;
    request.selfId = selfId;
    request.userType = QStringLiteral("STU");
    request.isMiniClass = smallClass ? 1 : 0;
}
