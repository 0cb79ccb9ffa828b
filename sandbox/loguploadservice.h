#pragma once

#include <QJsonArray>
#include <QString>

#include <mutex>

class SandboxServer;

// The log service: "/log/logUpload" (also under the API path "/v2.4")
// takes a signed multipart upload of a debug log in the part
// "multipartFile". Uploads are kept in memory (and written into a folder
// when one is named); "/sandbox/logUploads" lists them for a person and
// "/sandbox/logUploads.json" for a program.
class LogUploadService
{
public:
    explicit LogUploadService(SandboxServer &server);

    // How the next uploads are answered: taken, refused with "fail", or
    // refused only after stallMs (a service too slow to wait for).
    enum class Answer { Success, Fail, Stall };
    void setAnswer(Answer answer, int stallMs = 0);
    // Also writes every upload into dir as "<n>_<lessonId>.log".
    void setKeepFolder(const QString &dir);

    // {"receivedAt", "lessonId", "token", "appVersion", "apiVersion",
    // "timestamp", "fileName", "size", "text"} per taken upload.
    QJsonArray uploads() const;
    // Requests that reached the service, refused ones included.
    int attempts() const;

private:
    void registerRoutes();

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    QJsonArray m_uploads;
    int m_attempts = 0;
    Answer m_answer = Answer::Success;
    int m_stallMs = 0;
    QString m_keepFolder;
};
