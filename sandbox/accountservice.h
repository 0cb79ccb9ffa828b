#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

class SandboxServer;

// Accounts, version check, installer, leave and SQ calls, IP location and the
// live-room STS token, with the demo student's state.
class AccountService
{
public:
    enum class VersionMode { None, Optional, Forced };
    enum class DownloadMode { Ok, Truncated, Error };

    static constexpr const char *kDemoMobile = "13800138000";
    static constexpr const char *kDemoPassword = "kelo2026";

    explicit AccountService(SandboxServer &server);

    void setVersionMode(VersionMode mode);
    void setDownloadMode(DownloadMode mode);
    // The head picture address the profile names; "" for the demo picture.
    void setHeadPicture(const std::string &address);
    static bool parseVersionMode(const std::string &text, VersionMode *mode);

    // The token a login of the demo student would get, for tests that skip the login.
    std::string issueToken();
    // Mobile number of a token's owner; empty when the token is unknown.
    std::string ownerOf(const std::string &token);

private:
    void registerRoutes();

    struct Student
    {
        std::string passwordMd5;
        long long userId = 0;
        std::string realName, nickName;
        int remainCountYear = 3;
        int remainCountHour = 1;
        std::set<std::string> leaves;
    };

    SandboxServer &m_server;
    std::mutex m_mutex;
    std::map<std::string, Student> m_students; // by mobile number
    std::map<std::string, std::string> m_tokens; // token -> mobile
    int m_nextToken = 1;
    VersionMode m_versionMode = VersionMode::None;
    DownloadMode m_downloadMode = DownloadMode::Ok;
    std::string m_headPicture;
};
