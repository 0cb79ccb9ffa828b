#pragma once

#include "sandboxsigning.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// The homework service: the demo lesson's homework, its answer card and
// questions, saved answers and comments (kept as received), error reasons
// and uploaded answer pictures. Tests can replace the answer of an operation.
class HomeworkService
{
public:
    explicit HomeworkService(SandboxServer &server);

    struct Request
    {
        SandboxSigning::Fields fields;
        std::vector<std::string> partOrder; // multipart part names as sent
    };

    // Every admitted request of an operation ("getAnswerCard", ...; the list is
    // "getLessonWorkList").
    std::vector<Request> received(const std::string &operation) const;
    // Answers the operation with body (after delayMs) instead of the demo data;
    // an empty operation name clears every replacement.
    void setReply(const std::string &operation, const std::string &body, int delayMs = 0);

private:
    void registerRoutes();
    std::string answer(const std::string &operation, const SandboxSigning::Fields &fields);

    struct Reply
    {
        std::string body;
        int delayMs = 0;
    };

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Request>> m_received;
    std::map<std::string, Reply> m_replies;
    int m_uploads = 0;
};
