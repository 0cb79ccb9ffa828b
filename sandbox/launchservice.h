#pragma once

#include "lessonservice.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// What the client asks before and after a lesson: the enter request, the
// classroom server address, the HTTP DNS resolver, the recordings with their
// pen trails and audio, the evaluation and the comment check. By default the
// answers follow the demo lessons; tests switch each answer to its bad cases.
class LaunchService
{
public:
    // The enter request. Normal: the lesson decides (refused when it has
    // ended or opens later, startFlag 1 once it is under way).
    enum class EnterMode { Normal, Refuse, NotOpen, Empty, ServerError, Slow };
    // The classroom server answer: 1 a domain for the resolver, 2 a literal
    // address, 3 the built-in server; then the broken ones.
    enum class ServerMode { Domain, Literal, Fallback, NoData, Empty, NotAnAddress, Slow };
    enum class DnsMode { Normal, Garbage, Unknown };
    enum class DownloadMode { Ok, Truncated, Error, Empty };

    static constexpr const char *kClassroomDomain = "classroom.sandbox.kelo";
    static constexpr const char *kClassroomAddress = "127.0.0.1";
    static constexpr int kClassroomPort = 5122;
    static constexpr int kClassroomUdpPort = 5120;

    explicit LaunchService(SandboxServer &server);

    // The teacher of a one-to-one lesson (its "teacher.teacherId").
    static long long teacherIdOf(long long lessonId) { return 900000000 + lessonId % 1000; }

    void setEnterMode(EnterMode mode) { m_enterMode = mode; }
    void setServerMode(ServerMode mode) { m_serverMode = mode; }
    void setDnsMode(DnsMode mode) { m_dnsMode = mode; }
    void setTrailMode(DownloadMode mode) { m_trailMode = mode; }
    void setVoiceMode(DownloadMode mode) { m_voiceMode = mode; }
    // The classroom server's ports the server answer names (5122 and 5120
    // unless set: a sandbox with its own classroom server sets its ports).
    void setClassroomPorts(int tcp, int udp)
    {
        m_tcpPort = tcp;
        m_udpPort = udp;
    }
    // How long the slow answers take.
    void setSlowMs(int ms) { m_slowMs = ms; }

    // The trail text a recording's pen-trail request answers: the whole
    // lesson's recorded frames, timed from the lesson's start, with its
    // courseware pictures on this server.
    std::string trailText(long long trailId) const;
    // The audio bytes of a recording's piece.
    static std::string voiceBytes(long long videoId);
    // The finished, recorded lessons of a room (every room for ""): the
    // one-to-one lessons and the small classes that are over.
    std::vector<LessonService::Lesson> recordedRooms(const QString &roomId) const;

    // Evaluations received: lesson id -> answers text.
    std::map<std::string, std::string> evaluations() const;
    int requestCount(const std::string &path) const;

private:
    void registerRoutes();
    bool tokenKnown(const std::string &token);
    void count(const std::string &path);

    SandboxServer &m_server;
    std::atomic<EnterMode> m_enterMode { EnterMode::Normal };
    std::atomic<ServerMode> m_serverMode { ServerMode::Domain };
    std::atomic<DnsMode> m_dnsMode { DnsMode::Normal };
    std::atomic<DownloadMode> m_trailMode { DownloadMode::Ok };
    std::atomic<DownloadMode> m_voiceMode { DownloadMode::Ok };
    std::atomic<int> m_slowMs { 3000 };
    std::atomic<int> m_tcpPort { kClassroomPort };
    std::atomic<int> m_udpPort { kClassroomUdpPort };
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_evaluations;
    std::map<std::string, int> m_counts;
};
