#pragma once

#include "sandboxsigning.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// What the classroom window asks the platform for: the lesson plans with
// their columns and questions, error reasons, marks, answers and board
// images (kept as received), the recorded boards of the demo lessons and the
// courseware pictures they show.
class ClassroomContentService
{
public:
    // The demo lessons of the classroom window.
    static constexpr long long kSmallClassLesson = 299914;
    static constexpr long long kOneToOneLesson = 299915;
    static constexpr long long kOldLayoutLesson = 299916; // recorded by the old client
    static constexpr long long kLarge10kLesson = 299917; // 10 000 recorded commands
    static constexpr long long kLarge50kLesson = 299918; // 50 000 recorded commands

    // The recorded-board download: as stored, never answering in time, cut
    // short, or no recorded board at all.
    enum class TrailMode { Normal, Stall, Truncated, NoBoard };

    explicit ClassroomContentService(SandboxServer &server);

    // The recorded board of a demo lesson (UTF-8 lines); empty for others.
    // Pictures are addressed on host ("127.0.0.1:port").
    static QByteArray recordedBoard(long long lessonId, const QString &host);
    // A courseware picture of the demo (PNG), n from 1.
    static QByteArray coursewarePicture(int n);

    void setTrailMode(TrailMode mode) { m_trailMode = mode; }
    void setStallMs(int ms) { m_stallMs = ms; }
    // The next n plan-list requests get an empty answer.
    void setEmptyPlanReplies(int n) { m_emptyPlanReplies = n; }
    // Marks are saved but answered without the marked question.
    void setCommentReplyWithoutData(bool on) { m_commentWithoutData = on; }

    // Every request the service admitted, by path: the fields it carried.
    std::vector<SandboxSigning::Fields> received(const std::string &path) const;
    int requestCount(const std::string &path) const;

private:
    void registerRoutes();
    QJsonArray &plans(); // with m_mutex held
    void record(const std::string &path, const SandboxSigning::Fields &fields);

    SandboxServer &m_server;
    std::atomic<TrailMode> m_trailMode { TrailMode::Normal };
    std::atomic<int> m_stallMs { 20000 };
    std::atomic<int> m_emptyPlanReplies { 0 };
    std::atomic<bool> m_commentWithoutData { false };
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<SandboxSigning::Fields>> m_received;
    QJsonArray m_plans; // the demo plans, changed by marks
    std::map<long long, QByteArray> m_boards;
};
