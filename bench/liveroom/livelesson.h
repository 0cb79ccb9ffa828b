#pragma once

// A one-to-one lesson under way for the benchmarks of the live classroom: the
// sandbox's services, classroom server and media relay in this process, the
// media teacher speaking and showing a moving picture in the lesson's
// channel, and the real student program (duoroom) entered into the lesson,
// watched by liveroom_video.qml until the teacher's picture and voice show.

#include "../../tests/liveroom/launchtext.h"
#include "../../tests/liveroom/liveroomrun.h"

#include <accountservice.h>
#include <kemediaconfig.h>
#include <sandboxclassroomserver.h>
#include <sandboxmediarelay.h>
#include <sandboxmediateacher.h>
#include <sandboxserver.h>

#include <QTest>

#include <cstdio>
#include <memory>

class LiveLesson
{
public:
    static constexpr uint kTeacher = 900000914;
    static constexpr uint kStudent = 10086;

    // False (with the classroom's last words on stderr) when the teacher's
    // picture never showed.
    bool start(int timeoutMs = 60000)
    {
        const QString lesson = QStringLiteral("299914");
        m_sandbox.setLogSink([](const std::string &) {});
        if (!m_sandbox.start(0) || !m_sandbox.writeRunConfiguration(m_env.appDir()))
            return false;
        SandboxClassroomServer::Options options;
        options.teacherId = QString::number(kTeacher);
        m_classroom.setOptions(options);
        if (!m_classroom.listen(0, 0))
            return false;
        m_classroom.teacherStartClass(lesson);
        KeMediaConfig media;
        media.relayHost = QStringLiteral("127.0.0.1");
        media.relayPort = m_sandbox.mediaRelay().port();
        m_teacher = std::make_unique<SandboxMediaTeacher>(media, "KeloThSd" + lesson.toStdString(), kTeacher);
        if (!m_teacher->start())
            return false;
        QJsonObject values
            = LaunchText::values(false, QString::number(kStudent), m_classroom.tcpPort(), m_classroom.udpPort());
        values.insert("token", QString::fromStdString(m_sandbox.accounts().issueToken()));
        m_room = std::make_unique<LiveRoomRun>(m_env, QStringLiteral("duoroom"), QStringLiteral("stutemp.ini"),
            LaunchText::text(LaunchText::oneToOneAnswer(lesson.toLongLong(), 1, kStudent, kTeacher), values),
            QList<QPair<QByteArray, QByteArray>> { { "%ROLE%", "bench" }, { "%SHOTS%", "" } },
            QStringLiteral("liveroom_video.qml"));
        if (!QTest::qWaitFor([&] { return m_room->hasPrefix(QStringLiteral("SHOWN")); }, timeoutMs)) {
            std::fprintf(stderr, "the teacher's picture never showed\n%s\n", qPrintable(m_room->output().right(4000)));
            return false;
        }
        return true;
    }

    LiveRoomRun &room() { return *m_room; }
    SandboxMediaTeacher &teacher() { return *m_teacher; }

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
    SandboxClassroomServer m_classroom;
    std::unique_ptr<SandboxMediaTeacher> m_teacher;
    std::unique_ptr<LiveRoomRun> m_room;
};
