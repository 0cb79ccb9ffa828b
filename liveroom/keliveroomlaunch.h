#pragma once

#include <student.h>

#include <QList>
#include <QString>

class StudentData;

// The launch file of a live classroom program, as the client writes it just
// before the start: the entry answer as JSON, "###", the connection values as
// JSON. One-to-one lessons carry the lesson (data.lessonId, teacher, students,
// socketFlag); small classes the live room (data.liveroomId, teacher id) and a
// "tcpPort". Anything the room cannot be entered without is checked here, and
// a file that fails says what is wrong in one line for the student.
class KeLiveRoomLaunch
{
public:
    // Reads and parses the file; a missing or empty file is an error too.
    static KeLiveRoomLaunch readFile(const QString &path, bool smallClass, bool listener);
    static KeLiveRoomLaunch parse(const QString &text, bool smallClass, bool listener);

    bool isValid() const { return error.isEmpty(); }
    // Copies the values into the classroom's launch record. The room identity
    // is our own id from the connection values.
    void apply(StudentData *data) const;

    // "" when the file is usable; otherwise one line (Chinese) saying why not.
    QString error;

    bool smallClass = false;
    bool listener = false;
    QString roomId; // the lesson id, or the small class's live room id
    QString selfId; // the connection values' "id" (a listener's ends in two more digits)
    QString address;
    int port = 0;
    int udpPort = 0;
    bool tcp = true;
    QString token, apiVersion, appVersion, userName, lessonType, mobileNo, md5Pwd, deviceInfo, logTime;
    QString lat = QStringLiteral("0"), lng = QStringLiteral("0");
    QString qqSign, title;
    Teacher teacher;
    QList<Student> students; // as listed by the entry answer (none for a small class)
};
