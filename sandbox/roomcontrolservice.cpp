/*
 * Serves HTTP routes on the SandboxServer's httplib server and runs each request's work on the
 * classroom server's own thread. Each handler reads lessonId or profile from the request fields
 * and answers 400 when it is missing, then passes a lambda to call, which goes through run. run
 * copies the attached classroom pointer under the mutex. It runs the lambda directly when already
 * on that thread, and otherwise queues it there and waits up to m_waitMs. Every reply uses one
 * envelope of result, message and data, sent as compact JSON.
 */
#include "roomcontrolservice.h"

#include "sandboxclassroomserver.h"
#include "sandboxmediarelay.h"
#include "sandboxserver.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

namespace {

const char kJson[] = "application/json;charset=UTF-8";

// Sets the status (200 unless given) and sends the body as compact JSON with a UTF-8 JSON content
// type.
void reply(httplib::Response &res, const QJsonObject &body, int status = 200)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

QJsonObject success(const QJsonValue &data)
{
    return QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } };
}

// data is an empty object rather than absent, so failures and successes have the same shape.
QJsonObject failure(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "message", message }, { "data", QJsonObject() } };
}

// Gives a null QString when the field is absent; a value of only whitespace trims to empty, and
// the handlers treat both as a missing lessonId (400).
QString lessonOf(const SandboxSigning::Fields &f)
{
    const auto it = f.find("lessonId");
    return it == f.end() ? QString() : QString::fromStdString(it->second).trimmed();
}

} // namespace

RoomControlService::RoomControlService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// Guarded because run reads m_classroom from the request-handling side while this may be called
// from elsewhere.
void RoomControlService::setClassroom(SandboxClassroomServer *classroom)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_classroom = classroom;
}

// The "bad" profile seeds badNetwork with the current time, so each call gets a new random pattern
// of faults; an unknown profile returns false and leaves the faults as they were.
bool RoomControlService::applyFaultProfile(SandboxClassroomServer &classroom, const QString &profile)
{
    if (profile == QLatin1String("bad"))
        classroom.setFaults(SandboxClassroomServer::Faults::badNetwork(quint32(QDateTime::currentMSecsSinceEpoch())));
    else if (profile == QLatin1String("none"))
        classroom.setFaults(SandboxClassroomServer::Faults());
    else
        return false;
    return true;
}

bool RoomControlService::call(
    const std::function<QJsonObject(SandboxClassroomServer &)> &work, QJsonObject *result, httplib::Response &res)
{
    // Both of run's failures, no classroom attached or no answer within the wait, end as the same
    // 503 reply.
    if (run(work, result))
        return true;
    reply(res, failure(QStringLiteral("classroom server busy")), 503);
    return false;
}

bool RoomControlService::run(const std::function<QJsonObject(SandboxClassroomServer &)> &work, QJsonObject *result)
{
    // Copied so the lock is held only for the copy; the QPointer turns null if the classroom
    // object has been destroyed.
    QPointer<SandboxClassroomServer> classroom;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        classroom = m_classroom;
    }
    if (!classroom)
        return false;
    // On the classroom's own thread the work must run inline: queuing it and waiting would block
    // the very event loop that has to run it.
    if (classroom->thread() == QThread::currentThread()) {
        *result = work(*classroom);
        return true;
    }
    // Not a blocking call: the server's thread may be busy ending, and this
    // request must not hold the HTTP server's stop.
    auto answer = std::make_shared<std::promise<QJsonObject>>();
    std::future<QJsonObject> future = answer->get_future();
    QMetaObject::invokeMethod(classroom.data(),
        [classroom, work, answer] { answer->set_value(classroom ? work(*classroom) : QJsonObject()); });
    // On timeout the request answers busy, but the queued work still runs later, so a finish or
    // fault change can take effect after a 503.
    if (future.wait_for(std::chrono::milliseconds(m_waitMs)) != std::future_status::ready)
        return false;
    *result = future.get();
    return true;
}

void RoomControlService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    http.Get("/sandbox/room", [this](Req req, Res res) {
        const QString lessonId = lessonOf(SandboxServer::fields(req));
        if (lessonId.isEmpty()) {
            reply(res, failure(QStringLiteral("lessonId")), 400);
            return;
        }
        QJsonObject state;
        // When call fails it has already written the 503 reply, so the handler only returns.
        if (!call([lessonId](SandboxClassroomServer &c) { return c.roomState(lessonId); }, &state, res))
            return;
        // roomState returns an empty object only for a lessonId that has no room.
        if (state.isEmpty()) {
            reply(res, failure(QStringLiteral("no such room")), 404);
            return;
        }
        // Who is in the room's media channels (way A, way B).
        const SandboxMediaRelay &relay = m_server.mediaRelay();
        // Each key is a channel name made of a fixed prefix and the lessonId; the counts come from
        // the media relay on this thread, not through the classroom thread.
        state.insert("media",
            QJsonObject { { "KeloThSd" + lessonId, relay.memberCount("KeloThSd" + lessonId.toStdString()) },
                { "ilive_" + lessonId, relay.memberCount("ilive_" + lessonId.toStdString()) } });
        reply(res, success(state));
    });

    http.Post("/sandbox/room/finish", [this](Req req, Res res) {
        const QString lessonId = lessonOf(SandboxServer::fields(req));
        if (lessonId.isEmpty()) {
            reply(res, failure(QStringLiteral("lessonId")), 400);
            return;
        }
        QJsonObject answer;
        if (!call(
                [lessonId](SandboxClassroomServer &c) {
                    return QJsonObject { { "finished", c.finishLesson(lessonId) } };
                },
                &answer, res))
            return;
        // finishLesson returns false both for an unknown lesson and for a room no classroom has
        // entered yet; both become 404.
        if (!answer.value("finished").toBool()) {
            reply(res, failure(QStringLiteral("no classroom has entered this room")), 404);
            return;
        }
        reply(res, success(answer));
    });

    http.Post("/sandbox/roomFaults", [this](Req req, Res res) {
        const SandboxSigning::Fields f = SandboxServer::fields(req);
        const auto it = f.find("profile");
        const QString profile = it == f.end() ? QString() : QString::fromStdString(it->second);
        // The profile is checked here, before crossing threads, so the lambda can ignore
        // applyFaultProfile's result; the match is exact and untrimmed.
        if (profile != QLatin1String("bad") && profile != QLatin1String("none")) {
            reply(res, failure(QStringLiteral("profile is bad or none")), 400);
            return;
        }
        QJsonObject answer;
        if (!call(
                [profile](SandboxClassroomServer &c) {
                    applyFaultProfile(c, profile);
                    return QJsonObject { { "profile", profile } };
                },
                &answer, res))
            return;
        reply(res, success(answer));
    });
}
