#include "studentdata.h"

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

QString withoutHashAndNewline(QString text)
{
    text.remove(QLatin1Char('#'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Values of the connection document are texts; a number there reads as empty.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Ids are whole numbers that outgrow 32 bits and even a double's exact range.
// A QJsonValue taken out of its object hands its number over as a double; the
// object converted as a whole keeps the integer as parsed.
QString idText(const QJsonObject &o, const char *key)
{
    const QCborValue value = QCborValue::fromJsonValue(QJsonValue(o)).toMap().value(QLatin1String(key));
    if (value.isInteger())
        return QString::number(value.toInteger());
    // A number written with a fraction or exponent arrives as a double; one
    // beyond the 64-bit range (or not finite) is no id at all.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
            return QString::number(qint64(d));
    }
    return QStringLiteral("0");
}

} // namespace

StudentData::StudentData()
{
    m_sysInfo = withoutHashAndNewline(QSysInfo::prettyProductName());
    m_deviceInfo = withoutHashAndNewline(QSysInfo::buildCpuArchitecture());
    if (!lostItemKeys().isEmpty()) {
        const QString item = selectedItem();
        if (!item.isEmpty())
            m_preferredAddress = item;
    }
}

StudentData &StudentData::instance()
{
    static StudentData data;
    return data;
}

StudentData::RequestValues &StudentData::requestValues()
{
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
    const QStringList pieces = launchText.split(QStringLiteral("###"));
    const QJsonDocument connectionDoc = QJsonDocument::fromJson(pieces.value(1).toUtf8());
    if (!connectionDoc.isObject())
        return;
    const QJsonObject c = connectionDoc.object();

    if (!m_preferredAddress.isEmpty()) {
        m_serverAddress = m_preferredAddress;
    } else {
        m_serverAddress = text(c, "address");
        m_preferredAddress = m_serverAddress;
    }

    m_port = text(c, "port").toInt();
    m_udpPort = text(c, "udpPort").toInt();
    m_apiVersion = text(c, "apiVersion");
    m_appVersion = text(c, "appVersion");
    m_token = text(c, "token");
    const QString userId = text(c, "id");
    RequestValues &request = requestValues();
    request.token = m_token;
    request.apiVersion = m_apiVersion;
    request.appVersion = m_appVersion;
    qDebug().noquote() << "============m_appVersion==========" << m_apiVersion << m_appVersion;

    m_logTime = text(c, "logTime");
    m_userName = text(c, "userName");
    m_lessonStatus = text(c, "lessonStatus");
    m_md5Pwd = text(c, "MD5Pwd");
    m_deviceInfo = text(c, "deviceInfo");
    m_mobileNo = text(c, "mobileNo");
    m_lessonType = text(c, "lessonType");
    m_lat = text(c, "lat");
    m_lng = text(c, "lng");
    if (m_lat.isEmpty())
        m_lat = QStringLiteral("0");
    if (m_lng.isEmpty())
        m_lng = QStringLiteral("0");

    if (userId.isEmpty())
        return;
    const QJsonDocument lessonDoc = QJsonDocument::fromJson(pieces.value(0).toUtf8());
    if (!lessonDoc.isObject() || !lessonDoc.object().contains(QLatin1String("data")))
        return;
    const QJsonObject data = lessonDoc.object().value(QLatin1String("data")).toObject();

    m_qqSign = data.value(QLatin1String("qqSign")).toString();
    const int socketFlag = data.value(QLatin1String("socketFlag")).toInt();
    if (socketFlag == 1)
        m_isTcpProtocol = true;
    else if (socketFlag == 2)
        m_isTcpProtocol = false;
    m_lessonId = idText(data, "lessonId");
    request.lessonId = m_lessonId;
    request.isMiniClass = data.value(QLatin1String("isMiniClass")).toInt();

    const QString pattern = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime start = QDateTime::fromString(data.value(QLatin1String("startTime")).toString(), pattern);
    const QDateTime end = QDateTime::fromString(data.value(QLatin1String("endTime")).toString(), pattern);
    const QString startText = start.isValid() ? start.toString(QStringLiteral("hh:mm")) : QString();
    const QString endText = end.isValid() ? end.toString(QStringLiteral("hh:mm")) : QString();
    m_lessonMinutes = (start.isValid() && end.isValid()) ? int(start.secsTo(end) / 60) : 0;
    m_timeRange = startText + QStringLiteral(" - ") + endText;

    QString title = data.value(QLatin1String("title_short")).toString();
    for (const QString &needle : { m_lessonId, startText, endText, QStringLiteral("-"), QStringLiteral(" ") }) {
        if (!needle.isEmpty())
            title.remove(needle);
    }
    m_curriculumTitle = title;

    const QJsonObject teacher = data.value(QLatin1String("teacher")).toObject();
    m_teacher = Teacher();
    m_teacher.m_headPicture = teacher.value(QLatin1String("headPicture")).toString();
    m_teacher.m_realName = teacher.value(QLatin1String("realName")).toString();
    m_teacher.m_userId = idText(teacher, "teacherId");
    m_teacher.m_mobileNo = teacher.value(QLatin1String("mobileNo")).toString();

    const QJsonArray students = data.value(QLatin1String("student")).toArray();
    for (const QJsonValue &value : students) {
        const QJsonObject o = value.toObject();
        Student student;
        student.m_headPicture = o.value(QLatin1String("headPicture")).toString();
        student.m_realName = o.value(QLatin1String("realName")).toString();
        student.m_userId = idText(o, "id");
        student.m_type = o.value(QLatin1String("type")).toString();
        student.m_mobileNo = o.value(QLatin1String("mobileNo")).toString();
        request.selfId = student.m_userId;
        m_selfStudent.m_type = QStringLiteral("TEA");
        m_selfStudent.m_userId = m_teacher.m_userId;
        m_studentList.append(student);
    }
}
