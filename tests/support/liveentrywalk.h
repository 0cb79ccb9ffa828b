#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;
class TestEnv;

// The walk from the client into the live classroom, end to end, with the
// real programs: kelo-sandbox (its live teacher on, a media teacher in every
// room), kelostudent signing in and entering a lesson under way (pressing
// "进入教室" on the small class or on the schedule, or the one-to-one lesson
// through the lesson service), and the classroom program under the lesson
// programs' names. The script
// tests/client/scripts/liveentry.qml drives both programs; once the classroom
// has shown the teacher's picture, voice and board, the teacher ends the
// lesson and the client reloads its lessons.
class LiveEntryWalk
{
public:
    struct Result
    {
        QString error; // empty when the walk went through
        qint64 clickAt = 0; // ms since the epoch, the press on "进入教室"
        qint64 firstFrameAt = 0; // the teacher's first picture in the classroom
        QJsonObject classroom; // what the classroom reported
        QJsonObject room; // the sandbox's room state before the end
        bool finishedByTeacher = false;
        int clientExit = -1;
        QByteArray clientOutput;
        QString boardHistory, boardLive; // the classroom's board, two moments (PNG)
        QString message; // what the client showed when the classroom gave up
        qint64 msToFirstFrame() const { return firstFrameAt - clickAt; }
    };

    // Schedule: "进入教室" on today's lesson under way in the schedule, into
    // the live classroom by its appurl argument; ScheduleRefused: the same
    // press for a room the live-room service does not know, which the client
    // must explain.
    enum class Lesson { SmallClass, OneToOne, Schedule, ScheduleRefused };
    static constexpr const char *kSmallClassRoom = "8807103"; // the small class under way
    static constexpr const char *kStudent = "10086";

    explicit LiveEntryWalk(const TestEnv &env);
    ~LiveEntryWalk();

    // The sandbox and the program folder; false with the reason when not.
    bool start(QString *why);
    QString baseUrl() const { return m_baseUrl; }
    // One walk; the programs it started have ended when it returns.
    Result run(Lesson lesson = Lesson::SmallClass, int timeoutMs = 120000);

    // Runs the event loop until done() or ms have passed; done()'s last answer.
    static bool waitUntil(const std::function<bool()> &done, int ms);
    // A request to the sandbox: the JSON answer, the status in *status.
    QJsonObject request(const QByteArray &method, const QString &path, int *status = nullptr) const;

private:
    static QString kindName(Lesson lesson);

    const TestEnv &m_env;
    std::unique_ptr<QProcess> m_sandbox;
    QByteArray m_sandboxOutput;
    QString m_baseUrl;
    int m_runs = 0;
};
