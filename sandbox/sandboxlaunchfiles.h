#pragma once

#include <QString>

// The demo lesson's courseware-view launch files, "courware.ini" and
// "miniCourware.ini", in the form the client writes them before it starts
// roomview. Lets scripts/run and the end-to-end tests open roomview without
// going through the client's small-class screens.
class SandboxLaunchFiles
{
public:
    struct Lesson
    {
        QString address = QStringLiteral("127.0.0.1"); // classroom server, always loopback here
        int port = 5122;
        int udpPort = 5120;
        QString httpHost; // "127.0.0.1:port" of the sandbox, for the courseware pictures
        QString lessonStatus; // "1" opens the lesson as finished
        bool tcp = true; // the link to the classroom server: a TCP stream or UDP datagrams
        qint64 lessonId = 299914; // one of the demo lessons (ClassroomContentService)
        bool smallClass = true; // the small-class courseware view, else a one-to-one lesson
        QString token = QStringLiteral("sandbox-token"); // a token the sandbox issued, for its services
        // The listed student, and the id the classroom enters the room under
        // (the courseware view takes it from the teacher's place). Classrooms
        // with launch files of different identities are different people
        // in one room.
        qint64 studentId = 10001399;
        qint64 identity = 900000506;
        // The same student in both places: one classroom per student.
        void setStudent(qint64 id)
        {
            studentId = id;
            identity = id;
        }
    };

    // The launch file text: the lesson document, "###", the connection document.
    static QByteArray coursewareText(const Lesson &lesson);
    // The courseware catalogue of the demo small class.
    static QByteArray catalogueText(const Lesson &lesson);

    // Writes both into dir (created when missing). False when a write fails.
    static bool write(const QString &dir, const Lesson &lesson);
};
