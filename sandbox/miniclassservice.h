#pragma once

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class SandboxServer;

// The small-class service: the course catalogue, the student's classes with
// their lesson catalogues, the reminders, entering (web classroom or the
// small-class classroom program), the classroom server address, playback
// recordings, the courseware catalogue, and the H5 pages it links to. Every
// request carries its parameters in the Common-Params header, signed; the
// token travels as X-AUTH-TOKEN. Tests switch each answer to its bad cases.
class MiniClassService
{
public:
    // The demo lesson plans.
    static constexpr long long kFinishedPlan = 299914; // recorded in the own classroom; its courseware has a board
    static constexpr long long kWebRecordedPlan = 7102; // recorded on the web platform
    static constexpr long long kLivePlan = 7103; // under way: enter
    static constexpr long long kTestPlan = 7104; // a test to take
    static constexpr long long kHomeworkPlan = 7105; // homework to answer
    static constexpr long long kEmptyClass = 502; // a class without lessons
    // The teacher of the small classes' live rooms, as in liveRoomDto.teacherId.
    static constexpr long long kLiveTeacherId = 900000880;
    // The live room of a lesson plan ("880" + the plan's id).
    static QString liveRoomOf(const QString &plan) { return QStringLiteral("880") + plan; }
    // Whether roomId is the live room of one of the demo class's plans.
    static bool isLiveRoom(const QString &roomId);

    enum class EnterMode { Own, Web, Refuse, Empty, NotJson, NoDto, UnknownPlatform };
    enum class DomainMode { Literal, Domain, Fallback, NoData, EmptyAddress, BadPort, Empty };
    enum class PlaybackMode { Ok, BrokenEntry, TruncatedVoice, TrailError, Web, Empty };
    enum class CoursewareMode { Ok, Empty, NotJson, Refuse, Slow };
    enum class NoticeMode { Lesson, None, NotJson };

    explicit MiniClassService(SandboxServer &server);

    void setEnterMode(EnterMode m) { m_enterMode = m; }
    void setDomainMode(DomainMode m) { m_domainMode = m; }
    void setPlaybackMode(PlaybackMode m) { m_playbackMode = m; }
    void setCoursewareMode(CoursewareMode m) { m_coursewareMode = m; }
    void setNoticeMode(NoticeMode m) { m_noticeMode = m; }
    void setSlowMs(int ms) { m_slowMs = ms; }
    // Where the classroom server of the small classes listens (the sandbox's own by default).
    void setClassroomPorts(int tcp, int udp);

    // The Common-Params header of the last request to a path (without the query).
    std::string lastParams(const std::string &path) const;
    int requestCount(const std::string &path) const;

    // The bytes behind a recording's voice and trail addresses.
    static std::string voiceBytes(const std::string &liveroomId, int number);
    static std::string trailBytes(const std::string &liveroomId, int number);

private:
    void registerRoutes();

    SandboxServer &m_server;
    std::atomic<EnterMode> m_enterMode { EnterMode::Own };
    std::atomic<DomainMode> m_domainMode { DomainMode::Domain };
    std::atomic<PlaybackMode> m_playbackMode { PlaybackMode::Ok };
    std::atomic<CoursewareMode> m_coursewareMode { CoursewareMode::Ok };
    std::atomic<NoticeMode> m_noticeMode { NoticeMode::Lesson };
    std::atomic<int> m_slowMs { 3000 };
    std::atomic<int> m_tcpPort { 5122 };
    std::atomic<int> m_udpPort { 5120 };
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_lastParams;
    std::map<std::string, int> m_counts;
};
