#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The files the client hands to the lesson programs, and where they live.
// Every file is written whole through a temporary file and a rename, so a
// program that starts (or a client that crashes) meanwhile never meets half
// a file.
namespace KeLaunchFiles {

// The user's Documents folder ("C:" when the system names none).
QString documentsDir();
// Documents + "/Kelo/"; playback files go below it.
QString keloDir();
// Documents + "/Kelo/temp/", created when missing.
QString tempDir();

// "stutemp.ini" for the student, "stutempattend.ini" for a parent or auditor.
QString classroomFilePath(bool student);
QString coursewareFilePath();
// The names of every file the client writes into tempDir(), the lesson
// programs' launch files and the files they read beside them.
QStringList tempFileNames();
// The server choice file the classroom programs read ("stuconfig.ini").
QString serverChoicePath();
// The endpoint cache "QtEnter.dll" in the current directory.
QString endpointCachePath();

// The classroom launch file: the enter-lesson answer, "###", then the
// connection values, both as indented JSON in UTF-8.
QByteArray classroomFile(const QJsonObject &answer, const QJsonObject &connection);

// What the courseware launch file carries besides its fixed sample lesson.
struct CoursewareValues
{
    QString passwordHash;
    QString apiVersion;
    QString appVersion;
    QString deviceInfo;
    QString userId;
    QString token;
    qint64 lessonId = 0;
    int lessonStatus = 0;
    QString userName;
    bool miniClass = false; // the small-class variant: isMiniClass 2, a sample user name
    bool emptyLessonStatus = false; // "lessonStatus" written as "" (the small-class view has none)
};
// One line: the lesson document, "###", the connection document; every value
// escaped as a JSON string, UTF-8.
QByteArray coursewareFile(const CoursewareValues &values);

// Replaces path with bytes (folders created); false when nothing was replaced.
bool writeFile(const QString &path, const QByteArray &bytes);

// What to do once the program that read the launch file at path has ended:
// remove the file, which holds the token, unless a later launch has written
// it again meanwhile. Made right after the file is written.
std::function<void()> removerAfterRun(const QString &path);

// "ipitem" of group "SelectItem" in the server choice file.
bool writeServerChoice(const QString &address);
// Group "EnterIp" of the endpoint cache.
bool writeEndpoint(const QString &address, const QString &port);
bool readEndpoint(QString *address, QString *port);

} // namespace KeLaunchFiles
