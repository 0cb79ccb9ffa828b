/*
 * Keeps the classroom's launch parameters in one process-wide record. The constructor takes the
 * system names. When the settings file lists lost items and a selected item, it also takes a
 * preferred server address. parseLaunchText then splits the launch text on "###" and reads the
 * connection document from the second piece; when a user id is present it also reads the lesson
 * document from the first piece. Results go both into the record's fields and into the separate
 * RequestValues static that the HTTP code reads. The settings file is reopened on every read.
 */
#include "studentdata.h"

#include <kejsonfield.h>

#include "kelaunchfile.h"

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSysInfo>
#include <QVariant>

namespace {

// Whatever the system reports, the result holds neither '#' nor a line feed.
QString withoutHashAndNewline(QString text)
{
    text.remove(QLatin1Char('#'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

StudentData::StudentData()
{
    m_sysInfo = withoutHashAndNewline(QSysInfo::prettyProductName());
    m_deviceInfo = withoutHashAndNewline(QSysInfo::buildCpuArchitecture());
    // A preference is kept only when the ItemLost group has keys and SelectItem/ipitem is
    // non-empty; parseLaunchText then uses it over the launch file's address.
    if (!lostItemKeys().isEmpty()) {
        const QString item = selectedItem();
        if (!item.isEmpty())
            m_preferredAddress = item;
    }
}

StudentData &StudentData::instance()
{
    // Built on the first call, and the language makes that first construction thread-safe.
    static StudentData data;
    return data;
}

StudentData::RequestValues &StudentData::requestValues()
{
    // A separate static, so a StudentData built directly, as in tests, still reads and writes the
    // same request values.
    static RequestValues values;
    return values;
}

// Reading never creates the data folder: start-up must still see a missing
// folder as "no launch file". Writers create it (ensureDataFolder).
QString StudentData::settingsPath()
{
    return KeLaunchFile::dataFolder() + QStringLiteral("stuconfig.ini");
}

bool StudentData::ensureDataFolder()
{
    return QDir().mkpath(KeLaunchFile::dataFolder());
}

QStringList StudentData::lostItemKeys()
{
    // A missing file reads as an empty group, so it gives no lost items.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(QStringLiteral("ItemLost"));
    return settings.childKeys();
}

QString StudentData::selectedItem()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(QStringLiteral("SelectItem/ipitem")).toString();
}

void StudentData::parseLaunchText(const QString &launchText)
{
    // Without "###" the second piece is empty and fails to parse, so the method returns before
    // touching any field.
    const QStringList pieces = launchText.split(QStringLiteral("###"));
    const QJsonDocument connectionDoc = QJsonDocument::fromJson(pieces.value(1).toUtf8());
    if (!connectionDoc.isObject())
        return;
    // Every value of the connection document is a string; a number in its
    // place reads as empty.
    const QJsonObject c = connectionDoc.object();

    // The first parse without a preference adopts the launch address as the preference, so later
    // parses keep it.
    if (!m_preferredAddress.isEmpty()) {
        m_serverAddress = m_preferredAddress;
    } else {
        m_serverAddress = KeJsonField::string(c, "address");
        m_preferredAddress = m_serverAddress;
    }

    // toInt gives 0 for missing or non-numeric text, so a bad value makes the port 0, and the UDP
    // default of 5120 is replaced the same way.
    m_port = KeJsonField::string(c, "port").toInt();
    m_udpPort = KeJsonField::string(c, "udpPort").toInt();
    m_apiVersion = KeJsonField::string(c, "apiVersion");
    m_appVersion = KeJsonField::string(c, "appVersion");
    m_token = KeJsonField::string(c, "token");
    const QString userId = KeJsonField::string(c, "id");
    RequestValues &request = requestValues();
    request.token = m_token;
    request.apiVersion = m_apiVersion;
    request.appVersion = m_appVersion;
    qDebug().noquote() << "============m_appVersion==========" << m_apiVersion << m_appVersion;

    m_logTime = KeJsonField::string(c, "logTime");
    m_userName = KeJsonField::string(c, "userName");
    m_lessonStatus = KeJsonField::string(c, "lessonStatus");
    m_md5Pwd = KeJsonField::string(c, "MD5Pwd");
    m_deviceInfo = KeJsonField::string(c, "deviceInfo");
    m_mobileNo = KeJsonField::string(c, "mobileNo");
    m_lessonType = KeJsonField::string(c, "lessonType");
    m_lat = KeJsonField::string(c, "lat");
    m_lng = KeJsonField::string(c, "lng");
    if (m_lat.isEmpty())
        m_lat = QStringLiteral("0");
    if (m_lng.isEmpty())
        m_lng = QStringLiteral("0");

    // Without a user id only the connection fields change; the lesson, the teacher and the roster
    // keep their earlier values.
    if (userId.isEmpty())
        return;
    const QJsonDocument lessonDoc = QJsonDocument::fromJson(pieces.value(0).toUtf8());
    if (!lessonDoc.isObject() || !lessonDoc.object().contains(QLatin1String("data")))
        return;
    const QJsonObject data = lessonDoc.object().value(QLatin1String("data")).toObject();

    m_qqSign = data.value(QLatin1String("qqSign")).toString();
    const int socketFlag = data.value(QLatin1String("socketFlag")).toInt();
    // Only 1 and 2 change the transport flag; any other value, including 0 when the key is absent,
    // keeps the current choice.
    if (socketFlag == 1)
        m_isTcpProtocol = true;
    else if (socketFlag == 2)
        m_isTcpProtocol = false;
    m_lessonId = KeJsonField::id(data, "lessonId");
    request.lessonId = m_lessonId;
    request.isMiniClass = data.value(QLatin1String("isMiniClass")).toInt();

    const QString pattern = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime start = QDateTime::fromString(data.value(QLatin1String("startTime")).toString(), pattern);
    const QDateTime end = QDateTime::fromString(data.value(QLatin1String("endTime")).toString(), pattern);
    const QString startText = start.isValid() ? start.toString(QStringLiteral("hh:mm")) : QString();
    const QString endText = end.isValid() ? end.toString(QStringLiteral("hh:mm")) : QString();
    // Both times must parse: 09:00:00 to 09:45:00 gives 2700 s, 45 minutes and "09:00 - 09:45"; an
    // unparsable start leaves " - 09:45" and 0 minutes.
    m_lessonMinutes = (start.isValid() && end.isValid()) ? int(start.secsTo(end) / 60) : 0;
    m_timeRange = startText + QStringLiteral(" - ") + endText;

    QString title = data.value(QLatin1String("title_short")).toString();
    // Strips the lesson id, both times, every '-' and every space, so "123 09:00-09:45 Math" with
    // lesson id 123 becomes "Math", and spaces inside the name disappear too.
    for (const QString &needle : { m_lessonId, startText, endText, QStringLiteral("-"), QStringLiteral(" ") }) {
        if (!needle.isEmpty())
            title.remove(needle);
    }
    m_curriculumTitle = title;

    const QJsonObject teacher = data.value(QLatin1String("teacher")).toObject();
    // The teacher is reset first, so fields absent from this lesson do not carry over from an
    // earlier parse.
    m_teacher = Teacher();
    m_teacher.m_headPicture = teacher.value(QLatin1String("headPicture")).toString();
    m_teacher.m_realName = teacher.value(QLatin1String("realName")).toString();
    m_teacher.m_userId = KeJsonField::id(teacher, "teacherId");
    m_teacher.m_mobileNo = teacher.value(QLatin1String("mobileNo")).toString();

    const QJsonArray students = data.value(QLatin1String("student")).toArray();
    // A non-object entry still appends a student with empty fields.
    for (const QJsonValue &value : students) {
        const QJsonObject o = value.toObject();
        Student student;
        student.m_headPicture = o.value(QLatin1String("headPicture")).toString();
        student.m_realName = o.value(QLatin1String("realName")).toString();
        student.m_userId = KeJsonField::id(o, "id");
        student.m_type = o.value(QLatin1String("type")).toString();
        student.m_mobileNo = o.value(QLatin1String("mobileNo")).toString();
        request.selfId = student.m_userId;
        m_selfStudent.m_type = QStringLiteral("TEA");
        m_selfStudent.m_userId = m_teacher.m_userId;
        m_studentList.append(student);
    }
}
