/*
 * Answers the debug-log upload route and two pages that show what was received. For each upload
 * request, the handler copies the answer mode and the stall time under the mutex and counts the
 * attempt. It then may sleep, checks the sign over the request's parameters and requires the
 * "multipartFile" part. Only in success mode does it store a JSON summary and log it, and write
 * the file into the keep folder if one is set. setAnswer and setKeepFolder may be called while
 * requests run, and uploads() and attempts() return snapshots taken under the same mutex.
 */
#include "loguploadservice.h"

#include "sandboxserver.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace {

const char *const kJson = "application/json;charset=UTF-8";

// A missing parameter gives an empty string.
QString field(const httplib::Request &request, const char *key)
{
    return QString::fromStdString(request.get_param_value(key));
}

} // namespace

LogUploadService::LogUploadService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// Applies to requests that read the settings after this call. A request already past its read
// keeps the old answer.
void LogUploadService::setAnswer(Answer answer, int stallMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
    m_stallMs = stallMs;
}

void LogUploadService::setKeepFolder(const QString &dir)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepFolder = dir;
}

QJsonArray LogUploadService::uploads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads;
}

int LogUploadService::attempts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attempts;
}

void LogUploadService::registerRoutes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    httplib::Server &http = m_server.http();

    // The optional group lets one route answer both with and without the "/v2.4" prefix.
    http.Post(R"((?:/v2\.4)?/log/logUpload)", [this](Req req, Res res) {
        Answer answer;
        int stallMs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_attempts;
            answer = m_answer;
            stallMs = m_stallMs;
        }
        // After the sleep, a stalled request goes on through the sign and file checks and then
        // gets the failure reply, because its answer is not Success.
        if (answer == Answer::Stall)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        // The sign covers the query only, not the file part.
        SandboxSigning::Fields signedFields;
        // Copies the parameters into the map type the signing functions take.
        for (const auto &[key, value] : req.params)
            signedFields[key] = value;
        if (!SandboxSigning::verify(signedFields)) {
            // Logs the text the sign was computed over, so a mismatch can be compared with what
            // the client signed.
            m_server.log(
                "sandbox: bad sign on " + req.path + ": text '" + SandboxSigning::signText(signedFields) + "'");
            res.set_content(R"({"result":"fail","message":"签名错误","data":{}})", kJson);
            return;
        }
        if (!req.has_file("multipartFile")) {
            res.set_content(R"({"result":"fail","message":"缺少文件","data":{}})", kJson);
            return;
        }
        if (answer != Answer::Success) {
            res.set_content(R"({"result":"fail","message":"上传失败","data":{}})", kJson);
            return;
        }
        // size is the byte count of the part, while text is the same bytes decoded as UTF-8.
        const httplib::MultipartFormData file = req.get_file_value("multipartFile");
        const QByteArray content = QByteArray::fromStdString(file.content);
        const QJsonObject upload {
            { QStringLiteral("receivedAt"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs) },
            { QStringLiteral("lessonId"), field(req, "lessonId") },
            { QStringLiteral("token"), field(req, "token") },
            { QStringLiteral("appVersion"), field(req, "appVersion") },
            { QStringLiteral("apiVersion"), field(req, "apiVersion") },
            { QStringLiteral("timestamp"), field(req, "timestamp") },
            { QStringLiteral("fileName"), QString::fromStdString(file.filename) },
            { QStringLiteral("size"), content.size() },
            { QStringLiteral("text"), QString::fromUtf8(content) },
        };
        m_server.log("sandbox: log upload " + field(req, "lessonId").toStdString() + ", "
            + std::to_string(content.size()) + " bytes");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_uploads.append(upload);
            // The folder is created if missing. The file is numbered by the uploads kept so far,
            // and slashes in lessonId become underscores: the third upload for lesson "a/b" is
            // written as "3_a_b.log". A file that cannot be opened is not written, and the reply
            // is still success.
            if (!m_keepFolder.isEmpty()) {
                QDir().mkpath(m_keepFolder);
                QFile kept(QDir(m_keepFolder)
                               .filePath(QStringLiteral("%1_%2.log")
                                             .arg(m_uploads.size())
                                             .arg(field(req, "lessonId").replace(QLatin1Char('/'), QLatin1Char('_')))));
                if (kept.open(QIODevice::WriteOnly))
                    kept.write(content);
            }
        }
        res.set_content(R"({"result":"success","message":"","data":{}})", kJson);
    });

    // The indented JSON array of all uploads taken so far, read from a snapshot.
    http.Get("/sandbox/logUploads.json", [this](Req, Res res) {
        res.set_content(QJsonDocument(uploads()).toJson(QJsonDocument::Indented).toStdString(), kJson);
    });
    // Gives one heading per upload with its time, lesson and size, followed by its text. Every
    // value is HTML-escaped before it goes into the page.
    http.Get("/sandbox/logUploads", [this](Req, Res res) {
        std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Log uploads</title></head>"
                           "<body style=\"font-family:sans-serif\"><h1>Log uploads</h1>";
        for (const QJsonValue &v : uploads()) {
            const QJsonObject u = v.toObject();
            html += "<h2>" + u.value(QLatin1String("receivedAt")).toString().toHtmlEscaped().toStdString() + " · "
                + u.value(QLatin1String("lessonId")).toString().toHtmlEscaped().toStdString() + " · "
                + std::to_string(u.value(QLatin1String("size")).toInt()) + " bytes</h2><pre>"
                + u.value(QLatin1String("text")).toString().toHtmlEscaped().toStdString() + "</pre>";
        }
        res.set_content(html + "</body></html>", "text/html;charset=UTF-8");
    });
}
