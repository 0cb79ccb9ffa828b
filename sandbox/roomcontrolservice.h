#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>

class SandboxClassroomServer;
namespace httplib {
struct Response;
}
class SandboxServer;

// Looking into and steering the classroom server's rooms over HTTP, for
// tests and demos (loopback only, as the whole sandbox):
//   GET  /sandbox/room?lessonId=X         what the room holds (JSON), and
//                                         who is in its media channels
//   POST /sandbox/room/finish?lessonId=X  the teacher ends the lesson now
//   POST /sandbox/roomFaults profile=bad|none
// The classroom server lives on its own thread's event loop; the requests
// wait for it a little, and answer "busy" when it does not come.
class RoomControlService
{
public:
    explicit RoomControlService(SandboxServer &server);

    // The server the endpoints act on; nullptr detaches it (before it goes).
    void setClassroom(SandboxClassroomServer *classroom);
    // How long a request waits for the classroom server's thread (ms).
    void setWaitMs(int ms) { m_waitMs = ms; }

    // "bad" (a bad network, Faults::badNetwork) or "none"; false for others.
    static bool applyFaultProfile(SandboxClassroomServer &classroom, const QString &profile);

private:
    void registerRoutes();
    // Runs work on the classroom server's thread; false, after answering the
    // request "busy" (503), when there is no server or it did not answer in time.
    bool call(
        const std::function<QJsonObject(SandboxClassroomServer &)> &work, QJsonObject *result, httplib::Response &res);
    bool run(const std::function<QJsonObject(SandboxClassroomServer &)> &work, QJsonObject *result);

    SandboxServer &m_server;
    std::mutex m_mutex;
    QPointer<SandboxClassroomServer> m_classroom;
    int m_waitMs = 3000;
};
