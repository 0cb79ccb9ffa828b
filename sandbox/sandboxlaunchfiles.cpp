/*
 * Builds the two launch documents from a Lesson as compact JSON and writes them into a directory.
 * coursewareText joins a lesson document and a connection document with "###". The lesson document
 * holds the student, the teacher and the link and class-size switches; the connection document
 * holds the address, ports, token and status. catalogueText lists two fixed courseware items whose
 * pictures point at the sandbox's HTTP host.
 */
#include "sandboxlaunchfiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier file in place. Errors from write show up in commit's result, which is
    // returned.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

QByteArray SandboxLaunchFiles::coursewareText(const Lesson &lesson)
{
    const QString picture = QStringLiteral("http://%1/demo/head.png").arg(lesson.httpHost);
    const QJsonObject student { { "functionSwitch", "" }, { "headPicture", picture }, { "id", lesson.studentId },
        { "mobileNo", "13800000000" }, { "realName", "" }, { "type", "A" } };
    const QJsonObject teacher { { "functionSwitch", QJsonObject { { "agora", "1" }, { "tencent", "0" } } },
        { "headPicture", picture }, { "mobileNo", "13900000000" }, { "realName", "" },
        { "teacherId", lesson.identity } };
    // The demo lessons: teacher 900000506, student 10001399, unless named.
    const QJsonObject data { { "endTime", "2018-03-29 22:38:00" }, { "lessonId", lesson.lessonId },
        { "lessonSecondCount", 79920 }, { "qqSign", "qqsign0" }, { "socketFlag", lesson.tcp ? 1 : 2 },
        { "isMiniClass", lesson.smallClass ? 2 : 1 }, { "startFlag", 0 }, { "startTime", "2018-03-29 00:26:00" },
        { "student", QJsonArray { student } }, { "teacher", teacher }, { "title", "" },
        { "title_short", QStringLiteral("%1 演示 00:26- 22:38").arg(lesson.lessonId) } };
    const QJsonObject lessonDocument { { "code", -1 }, { "data", data }, { "message", "SUCCESS" },
        { "result", "success" }, { "success", true } };

    // Ids and ports are strings here, while the lesson document keeps them as numbers. The
    // connection id is studentId, not identity.
    const QJsonObject connection { { "MD5Pwd", "sandbox" }, { "address", lesson.address }, { "apiVersion", "2.4" },
        { "appVersion", "6.08.01.131" }, { "deviceInfo", "sandbox" }, { "id", QString::number(lesson.studentId) },
        { "lat", "31.2243" }, { "lessonType", "A" }, { "lng", "121.4768" }, { "logTime", "2018-03-29 13:32:27" },
        { "mobileNo", "13900000000" }, { "port", QString::number(lesson.port) }, { "token", lesson.token },
        { "lessonStatus", lesson.lessonStatus }, { "udpPort", QString::number(lesson.udpPort) },
        { "userName", "demos" } };
    return QJsonDocument(lessonDocument).toJson(QJsonDocument::Compact) + "###"
        + QJsonDocument(connection).toJson(QJsonDocument::Compact);
}

QByteArray SandboxLaunchFiles::catalogueText(const Lesson &lesson)
{
    // Picture URLs hang off this base, so the first item's three pages are 1.png, 2.png and 3.png
    // under the courseware path.
    const QString base = QStringLiteral("http://%1/demo/courseware/").arg(lesson.httpHost);
    QJsonArray items;
    items.append(QJsonObject { { "fileName", "分数的认识" }, { "planDesc", "第一课时" }, { "createName", "王老师" },
        { "type", 1 }, { "images", QJsonArray { base + "1.png", base + "2.png", base + "3.png" } } });
    items.append(QJsonObject { { "fileName", "课堂朗读" }, { "planDesc", "音频" }, { "createName", "王老师" },
        { "type", 14 }, { "path", "2" }, { "images", QJsonArray() } });
    return QJsonDocument(QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", items } })
        .toJson(QJsonDocument::Compact);
}

bool SandboxLaunchFiles::write(const QString &dir, const Lesson &lesson)
{
    if (!QDir().mkpath(dir))
        return false;
    // The catalogue is written only if the courseware file succeeded. If the catalogue write
    // fails, the courseware file stays written and the result is false.
    return writeWhole(QDir(dir).filePath(QStringLiteral("courware.ini")), coursewareText(lesson))
        && writeWhole(QDir(dir).filePath(QStringLiteral("miniCourware.ini")), catalogueText(lesson));
}
