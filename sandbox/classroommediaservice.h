#pragma once

#include "sandboxsigning.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// The classroom's lists besides the lesson plans and what it uploads: the
// lesson's courseware documents and audio/video files, the emoticon groups,
// work orders, lesson-end evaluations, picture uploads (kept and served
// back) and long courseware pictures, all made on the spot.
class ClassroomMediaService
{
public:
    // Heights of the demo long pictures ("/demo/long/<height>.png" or ".jpg").
    static constexpr int kLongHeights[] = { 4000, 20000, 60000 };
    static constexpr int kLongWidth = 640;

    // How the picture uploads answer: as the platform, with a refusal, or
    // not before stallMs.
    enum class UploadMode { Normal, Refuse, Stall };

    explicit ClassroomMediaService(SandboxServer &server);

    // A long courseware picture: numbered bands with a ruler, so that any
    // window of it shows where it is.
    static QImage longPicture(int height, int width = kLongWidth);

    void setUploadMode(UploadMode mode) { m_uploadMode = mode; }
    void setStallMs(int ms) { m_stallMs = ms; }

    // Every admitted request by path: its fields (uploads: the query's).
    std::vector<SandboxSigning::Fields> received(const std::string &path) const;
    int requestCount(const std::string &path) const;
    // Uploaded pictures in arrival order.
    std::vector<QByteArray> uploads() const;

private:
    void registerRoutes();
    void record(const std::string &path, const SandboxSigning::Fields &fields);
    QByteArray longPictureFile(int height, bool jpeg);

    SandboxServer &m_server;
    std::atomic<UploadMode> m_uploadMode { UploadMode::Normal };
    std::atomic<int> m_stallMs { 20000 };
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<SandboxSigning::Fields>> m_received;
    std::vector<QByteArray> m_uploads;
    std::map<std::pair<int, bool>, QByteArray> m_longFiles;
};
