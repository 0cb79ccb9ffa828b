#pragma once

#include "sandboxsigning.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The local tutoring platform: one HTTP server on loopback with every service
// the programs call, their state and demo data. Runs on its own threads.
class AccountService;
class ClassroomContentService;
class ClassroomProbeService;
class ClassroomMediaService;
class HomeworkService;
class CloudDiskService;
class LaunchService;
class LessonService;
class MediaService;
class SandboxMediaRelay;
class LogUploadService;
class MiniClassService;
class TelemetryService;
class RoomControlService;
class SandboxClassroomServer;

class SandboxServer
{
public:
    SandboxServer();
    ~SandboxServer();

    // Listens on 127.0.0.1:port (0 picks a free port). False when it cannot.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const; // "http://127.0.0.1:port"
    std::string host() const; // "127.0.0.1:port"

    // Writes the run configuration "Dezed.dll" into dir, pointing the programs here.
    bool writeRunConfiguration(const QString &dir) const;

    // Every request is logged on one line through this sink (default: stderr).
    void setLogSink(std::function<void(const std::string &)> sink);

    // All fields of a request: query, url-encoded form and multipart parts.
    static SandboxSigning::Fields fields(const httplib::Request &request);
    // Answers {"result":"fail","message":...} when the request's sign is wrong;
    // returns false then.
    bool checkSign(const httplib::Request &request, httplib::Response &response,
        SandboxSigning::Case expected = SandboxSigning::Case::Upper);

    // A signed request of a signed-in student: false, with the refusal
    // already answered, when the sign is wrong or the token unknown.
    bool admitStudent(const httplib::Request &request, httplib::Response &response, SandboxSigning::Fields *fields);

    httplib::Server &http() { return *m_server; }
    AccountService &accounts() { return *m_accounts; }
    LessonService &lessons() { return *m_lessons; }
    LaunchService &launches() { return *m_launches; }
    ClassroomContentService &content() { return *m_content; }
    ClassroomMediaService &media() { return *m_media; }
    HomeworkService &homework() { return *m_homework; }
    CloudDiskService &cloudDisk() { return *m_cloudDisk; }
    TelemetryService &telemetry() { return *m_telemetry; }
    // The media relay on loopback, started with the HTTP server.
    SandboxMediaRelay &mediaRelay() { return *m_mediaRelay; }
    LogUploadService &logUploads() { return *m_logUploads; }
    MiniClassService &miniClasses() { return *m_miniClasses; }
    ClassroomProbeService &probe() { return *m_probe; }
    RoomControlService &roomControl() { return *m_roomControl; }
    // The teacher of a classroom room: a one-to-one lesson's teacher
    // (its lesson id), the small class's teacher (its live room id); empty
    // for rooms that are not this platform's lessons.
    QString teacherOfRoom(const QString &roomId) const;
    // A lesson the classroom server's teacher ends is over for the platform
    // too: the schedule lists it as ended from then on, and the live-room
    // service lets no classroom into it again.
    void followLessonEnds(SandboxClassroomServer *classroom);
    void log(const std::string &line);

private:
    void registerRoutes();

    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<LessonService> m_lessons;
    std::unique_ptr<LaunchService> m_launches;
    std::unique_ptr<ClassroomContentService> m_content;
    std::unique_ptr<ClassroomMediaService> m_media;
    std::unique_ptr<HomeworkService> m_homework;
    std::unique_ptr<CloudDiskService> m_cloudDisk;
    std::unique_ptr<TelemetryService> m_telemetry;
    std::unique_ptr<MediaService> m_mediaKeys;
    std::unique_ptr<SandboxMediaRelay> m_mediaRelay;
    std::unique_ptr<LogUploadService> m_logUploads;
    std::unique_ptr<MiniClassService> m_miniClasses;
    std::unique_ptr<ClassroomProbeService> m_probe;
    std::unique_ptr<RoomControlService> m_roomControl;
    struct Runner;
    std::unique_ptr<Runner> m_runner;
    int m_port = 0;
    std::function<void(const std::string &)> m_sink;
};
