#include "kelaunchfiles.h"

#include <kedeployment.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace KeLaunchFiles {
namespace {

// The launch files separate their two documents with "###": a value must not
// carry one. In JSON text "#" stands only inside strings, where "\u0023" is
// the same character.
QByteArray withoutHashes(QByteArray json)
{
    // The argument is a copy taken by value; replace edits that copy and returns it.
    return json.replace('#', "\\u0023");
}

// A JSON string literal, quotes included.
QByteArray jsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets QJsonDocument serialize a bare string. mid(1,
    // size - 2) then strips the brackets: a"b gives ["a\"b"] and then "a\"b".
    const QByteArray array = withoutHashes(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// The courseware template: %1..%9 are replaced in one pass, so a value that
// itself holds "%2" stays as it is.
QByteArray fill(const QByteArray &pattern, const QByteArray (&values)[10])
{
    QByteArray out;
    out.reserve(pattern.size() + 256);
    for (int i = 0; i < pattern.size(); ++i) {
        const char c = pattern.at(i);
        // A '%' followed by a digit from 1 to 9 consumes both characters. A '%' at the end of the
        // pattern, or before anything else, is copied as it is. "%0" is never a marker, so
        // values[0] is never read.
        if (c == '%' && i + 1 < pattern.size() && pattern.at(i + 1) >= '1' && pattern.at(i + 1) <= '9') {
            out += values[pattern.at(i + 1) - '0'];
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

bool syncedOk(QSettings &settings)
{
    // sync() writes at once, so status() reports a failed write here rather than at destruction.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QString documentsDir()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents folder, everything lands under "C:", as in keloDir() giving "C:/Kelo/".
    return docs.isEmpty() ? QStringLiteral("C:") : docs;
}

QString keloDir()
{
    return documentsDir() + QStringLiteral("/Kelo/");
}

QString tempDir()
{
    const QString dir = documentsDir() + QStringLiteral("/Kelo/temp/");
    // The folder is created on every call; a failure is not reported, and the path is returned
    // anyway.
    QDir().mkpath(dir);
    return dir;
}

QString classroomFilePath(bool student)
{
    return tempDir() + (student ? QStringLiteral("stutemp.ini") : QStringLiteral("stutempattend.ini"));
}

QStringList tempFileNames()
{
    return { QStringLiteral("stutemp.ini"), QStringLiteral("stutempattend.ini"), QStringLiteral("miniStuTemp.ini"),
        QStringLiteral("MiniStuTempAttend.ini"), QStringLiteral("courware.ini"), QStringLiteral("miniCourware.ini"),
        QStringLiteral("stuconfig.ini"), QStringLiteral("deviceInfo.dll") };
}

QString coursewareFilePath()
{
    return tempDir() + QStringLiteral("courware.ini");
}

QString serverChoicePath()
{
    // This call is made only to create the temp folder; the path returned is built again on the
    // next line.
    tempDir();
    return documentsDir() + QStringLiteral("/") + QStringLiteral("Kelo/temp/") + QStringLiteral("/stuconfig.ini");
}

QString endpointCachePath()
{
    // Resolved against the process's current directory at the time of the call.
    return QDir::current().filePath(QStringLiteral("QtEnter.dll"));
}

QByteArray classroomFile(const QJsonObject &answer, const QJsonObject &connection)
{
    // toJson writes UTF-8, so non-ASCII values arrive as UTF-8 in both halves.
    return withoutHashes(QJsonDocument(answer).toJson(QJsonDocument::Indented)) + "###"
        + withoutHashes(QJsonDocument(connection).toJson(QJsonDocument::Indented));
}

QByteArray coursewareFile(const CoursewareValues &v)
{
    const QByteArray head = QByteArrayLiteral("http://127.0.0.1/sample/head.png");
    const QByteArray server = QByteArray(KeDeployment::kClassroomFallbackHost);
    static const char lesson[]
        = R"({"code":-1,"data":{"endTime":"2018-03-29 22:38:00","lessonId":%7,"lessonSecondCount":79920,)"
          R"("qqSign":"qqSign0","socketFlag":1,"isMiniClass":%M,"startFlag":0,"startTime":"2018-03-29 00:26:00",)"
          R"("student":[{"functionSwitch":"","headPicture":"%H","id":10001399,"mobileNo":"13900001399",)"
          R"("realName":"","type":"A"}],"teacher":{"functionSwitch":{"agora":"1","tencent":"0"},)"
          R"("headPicture":"%H","mobileNo":"13900000506","realName":"","teacherId":900000506},"title":"",)"
          R"("title_short":"299914 %T 00:26- 22:38"},"message":"SUCCESS","result":"success","success":true})";
    static const char connection[]
        = R"({"MD5Pwd":%1,"address":"%S","apiVersion":%2,"appVersion":%3,"deviceInfo":%4,"id":%5,)"
          R"("lat":"31.2243","lessonType":"A","lng":"121.4768","logTime":"2018-03-29 13:32:27",)"
          R"("mobileNo":"13900000506","port":"5122","token":%6,"lessonStatus":%8,"udpPort":"5120","userName":%9})";

    // The fixed parts first (none of them holds a marker of the values).
    QByteArray pattern = QByteArray(lesson) + "###" + QByteArray(connection);
    // isMiniClass becomes 2 for the small-class variant and 1 otherwise.
    pattern.replace("%M", v.miniClass ? "2" : "1");
    pattern.replace("%H", head);
    pattern.replace("%S", server);
    // The demo title word, written as UTF-8 like the rest of the file.
    pattern.replace("%T", QStringLiteral("演示").toUtf8());

    // Values are indexed by their marker digit, so %7 takes values[7]. Only the lesson id goes in
    // as a bare number; every other value is a quoted JSON string. An empty lesson status gives
    // "". The small-class variant always writes "guest" as the user name.
    const QByteArray values[10] = {
        {},
        jsonString(v.passwordHash),
        jsonString(v.apiVersion),
        jsonString(v.appVersion),
        jsonString(v.deviceInfo),
        jsonString(v.userId),
        jsonString(v.token),
        QByteArray::number(v.lessonId),
        jsonString(v.emptyLessonStatus ? QString() : QString::number(v.lessonStatus)),
        v.miniClass ? QByteArrayLiteral("\"guest\"") : jsonString(v.userName),
    };
    return fill(pattern, values);
}

std::function<void()> removerAfterRun(const QString &path)
{
    // The time is taken when the remover is made, so it has to be made right after the write for
    // the comparison to mean anything.
    const QDateTime written = QFileInfo(path).lastModified();
    return [path, written] {
        // A file rewritten by a later launch has a different modification time and is kept.
        if (QFileInfo(path).lastModified() == written)
            QFile::remove(path);
    };
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The mkpath result is not checked; a missing folder makes open() fail below instead.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and moves it over the path only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Launch files carry the token and the password hash: the user's only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        // Cancelling discards the temporary file and leaves any earlier file untouched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeServerChoice(const QString &address)
{
    QSettings settings(serverChoicePath(), QSettings::IniFormat);
    // The server choice is written as UTF-8; the endpoint cache below keeps QSettings' default
    // codec.
    settings.setIniCodec("UTF-8");
    settings.setValue(QStringLiteral("SelectItem/ipitem"), address);
    return syncedOk(settings);
}

bool writeEndpoint(const QString &address, const QString &port)
{
    QSettings settings(endpointCachePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("EnterIp/currentIpStu"), address);
    settings.setValue(QStringLiteral("EnterIp/currentPortStu"), port);
    return syncedOk(settings);
}

bool readEndpoint(QString *address, QString *port)
{
    QSettings settings(endpointCachePath(), QSettings::IniFormat);
    *address = settings.value(QStringLiteral("EnterIp/currentIpStu")).toString();
    *port = settings.value(QStringLiteral("EnterIp/currentPortStu")).toString();
    // Only checks that both values are non-empty; callers validate the address and the port.
    return !address->isEmpty() && !port->isEmpty();
}

} // namespace KeLaunchFiles
