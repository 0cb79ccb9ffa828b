#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Launch files of the live classroom as the client writes them: the entry
// answer as indented JSON, "###", the connection values as indented JSON.
namespace LaunchText {

// The one-to-one entry answer of a lesson with one student.
inline QJsonObject oneToOneAnswer(
    qint64 lessonId = 299914, int socketFlag = 1, qint64 studentId = 10086, qint64 teacherId = 900000914)
{
    const QJsonObject data { { "lessonId", lessonId }, { "socketFlag", socketFlag }, { "qqSign", "sandbox-sign" },
        { "isMiniClass", 0 }, { "startFlag", 1 }, { "title", "数学" },
        { "student",
            QJsonArray { QJsonObject { { "id", studentId }, { "type", "A" }, { "realName", "林小雨" },
                { "mobileNo", "13800000000" }, { "headPicture", "" }, { "functionSwitch", "" } } } },
        { "teacher",
            QJsonObject { { "teacherId", teacherId }, { "realName", "王老师" }, { "mobileNo", "13900000001" },
                { "headPicture", "" } } } };
    return QJsonObject { { "code", 0 }, { "message", "SUCCESS" }, { "result", "success" }, { "success", true },
        { "data", data } };
}

// The small-class entry answer: data is the live room.
inline QJsonObject smallClassAnswer(
    const QJsonValue &liveroomId = QStringLiteral("8801"), const QJsonValue &teacherId = QJsonValue(7001))
{
    QJsonObject dto { { "liveroomId", liveroomId }, { "roomName", "数学思维A班" }, { "teacherName", "王老师" },
        { "path", "" } };
    if (!teacherId.isUndefined() && !teacherId.isNull())
        dto.insert("teacherId", teacherId);
    return QJsonObject { { "code", 0 }, { "message", "" }, { "result", "success" }, { "success", "" },
        { "data", dto } };
}

// The connection values; id is the user id (a listener's has two more digits).
inline QJsonObject values(
    bool smallClass, const QString &id = QStringLiteral("10086"), quint16 port = 5122, quint16 udpPort = 5120)
{
    QJsonObject map { { "address", "127.0.0.1" }, { "udpPort", QString::number(udpPort) }, { "token", "sandbox-token" },
        { "apiVersion", "2.4" }, { "appVersion", "6.08.01.131" }, { "deviceInfo", "Linux" },
        { "logTime", "2026-12-13 10:00:00" }, { "userName", "林小雨" }, { "plat", "S" },
        { "lessonType", smallClass ? "" : "A" }, { "lng", "121.4768" }, { "lat", "31.2243" }, { "id", id },
        { "mobileNo", "13800000000" }, { "MD5Pwd", "0123456789abcdef0123456789abcdef" } };
    if (smallClass) {
        map.insert("tcpPort", QString::number(port));
        map.insert("httpPort", "5123");
    } else {
        map.insert("port", QString::number(port));
    }
    return map;
}

inline QByteArray text(const QJsonObject &answer, const QJsonObject &values)
{
    return QJsonDocument(answer).toJson(QJsonDocument::Indented) + "###"
        + QJsonDocument(values).toJson(QJsonDocument::Indented);
}

} // namespace LaunchText
