#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <map>
#include <mutex>

class SandboxServer;

// The demo student's lessons, small-group lessons and reminders, around the
// day the sandbox started: today holds a lesson in every state the pages
// tell apart.
class LessonService
{
public:
    struct Lesson
    {
        qint64 lessonId = 0;
        QString roomId;
        int lessonType = 10;
        int lessonStatus = 0;
        QDateTime start;
        int minutes = 60;
        QString subjectName;
        QString teacherName;
        int hasRecord = 0;
        int hasReport = 0;
        int processingMethord = 1;
        int isEvaluation = 1;
    };
    struct GroupLesson
    {
        QString roomId;
        QString courseName;
        QString teacherName;
        QDateTime start;
        int minutes = 90;
    };
    struct Remind
    {
        qint64 remindId = 0;
        qint64 lessonId = 0;
        int remindStatus = 0;
        int remindType = 1;
        QString content;
        qint64 remindTime = 0;
    };

    // The demo student's small-class token, which the live-room service asks for.
    static constexpr const char *kGroupToken = "sts-10086-sandbox";

    LessonService(SandboxServer &server, const QDateTime &now = QDateTime::currentDateTime());

    QVector<Lesson> lessons() const;
    QVector<GroupLesson> groupLessons() const;
    // What the student did, kept so that the pages show it on their next
    // query: a lesson not yet begun becomes a leave taken, a Q&A lesson an
    // evaluated one. False when there is no such lesson.
    bool takeLeave(qint64 lessonId);
    bool markEvaluated(qint64 lessonId);
    // The teacher ended the lesson in its classroom: a lesson not yet over
    // is over from now on. False when there is no such lesson.
    bool finishLesson(qint64 lessonId);

private:
    // A lesson still open (status 0) takes the status; false when there is
    // no such lesson.
    bool settleOpenLesson(qint64 lessonId, int status);
    void registerRoutes();

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    QVector<Lesson> m_lessons;
    QVector<GroupLesson> m_groupLessons;
    QVector<Remind> m_reminds;
};
