/*
 * Serves the homework operations over HTTP. Each request is checked for a valid signature and then
 * a known token. An admitted request is recorded under its operation name and answered in one of
 * three ways: with a reply set by a test, with a generated picture address for uploads, or with
 * fixed demo data from answer(). The route lambdas merge query parameters and multipart parts, in
 * the order they arrive, into one field map. received() and setReply() share m_received, m_replies
 * and the upload counter with the handlers under m_mutex, so tests can call them while requests
 * run.
 */
#include "homeworkservice.h"

#include "accountservice.h"
#include "sandboxserver.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace {

const char kJson[] = "application/json;charset=UTF-8";

// Compact serialization is the form every reply body here uses.
std::string text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Wraps data in the success envelope; for example, success(true) gives
// {"result":"success","message":"SUCCESS","data":true}.
std::string success(const QJsonValue &data)
{
    return text(QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } });
}

// The question id is 9500 plus the order, as a string (order 2 gives "9502"). Only question 1
// comes back already answered, with "A" and status 1.
QJsonObject homeworkQuestion(int order, int type)
{
    return QJsonObject { { "id", QString::number(9500 + order) }, { "orderNumber", order }, { "questionType", type },
        { "content", QStringLiteral("第%1题：比较分数的大小。").arg(order) }, { "answer", QJsonArray { "A" } },
        { "studentAnswer", order == 1 ? "A" : "" }, { "status", order == 1 ? 1 : 0 } };
}

} // namespace

HomeworkService::HomeworkService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep appending. An
// operation never seen gives an empty vector.
std::vector<HomeworkService::Request> HomeworkService::received(const std::string &operation) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_received.find(operation);
    return it == m_received.end() ? std::vector<Request>() : it->second;
}

// A later call for the same operation overwrites the earlier reply. Replacements stay until
// cleared and win over every built-in answer, uploads included.
void HomeworkService::setReply(const std::string &operation, const std::string &body, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (operation.empty())
        m_replies.clear();
    else
        m_replies[operation] = Reply { body, delayMs };
}

// Picks fixed demo data by operation name. Any name not listed falls through to an empty-object
// success, so every other operation reached through /api/homework is acknowledged.
std::string HomeworkService::answer(const std::string &operation, const SandboxSigning::Fields &fields)
{
    const auto id = fields.find("lessonWorkId");
    // A missing lessonWorkId is echoed back as an empty string by getHomeworkDetailList.
    const QString lessonWorkId = QString::fromStdString(id == fields.end() ? std::string() : id->second);
    if (operation == "getLessonWorkList")
        return success(QJsonObject { { "total", 2 },
            { "list",
                QJsonArray { QJsonObject { { "lessonWorkId", 242174 }, { "name", "分数的初步认识 课后作业" },
                                 { "lessonWorkStatus", 1 }, { "questionCount", 3 } },
                    QJsonObject { { "lessonWorkId", 242175 }, { "name", "分数的大小比较 练习" },
                        { "lessonWorkStatus", 2 }, { "questionCount", 2 } } } } });
    if (operation == "getAnswerCard" || operation == "getQuestionStatus")
        return success(QJsonArray { QJsonObject { { "orderNumber", 1 }, { "status", 1 } },
            QJsonObject { { "orderNumber", 2 }, { "status", 0 } },
            QJsonObject { { "orderNumber", 3 }, { "status", 0 } } });
    if (operation == "getHomeworkDetailList")
        return success(QJsonObject { { "lessonWorkId", lessonWorkId },
            { "questions", QJsonArray { homeworkQuestion(1, 1), homeworkQuestion(2, 4), homeworkQuestion(3, 5) } } });
    if (operation == "getDetailByOne") {
        const auto order = fields.find("orderNumber");
        // atoi turns a non-numeric orderNumber into 0, giving question id "9500". The question
        // type here is always 1, whatever the order.
        return success(homeworkQuestion(order == fields.end() ? 1 : std::atoi(order->second.c_str()), 1));
    }
    if (operation == "getErrReason")
        return success(QJsonArray {
            QJsonObject { { "id", 1 }, { "name", "计算错误" } }, QJsonObject { { "id", 2 }, { "name", "审题不清" } } });
    if (operation == "isFinish")
        return success(true);
    if (operation == "isCommented")
        return success(false);
    // Saves and status changes: kept as received, acknowledged.
    return success(QJsonObject());
}

void HomeworkService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Parts = std::vector<std::pair<std::string, std::string>>;
    // Runs after the body has been read: merges the fields, checks sign then token, records the
    // request, then answers.
    const auto handle = [this](const std::string &operation, const httplib::Request &req, const Parts &parts,
                            httplib::Response &res) {
        Request request;
        // Query parameters go in first, so a part with the same name overwrites them. partOrder
        // keeps every part name, duplicates included.
        for (const auto &[key, value] : req.params)
            request.fields[key] = value;
        for (const auto &[name, content] : parts) {
            request.partOrder.push_back(name);
            request.fields[name] = content;
        }
        // The picture upload signs the fields of its address; the body is the picture.
        SandboxSigning::Fields signedFields = request.fields;
        std::string picture;
        if (operation == "uploadImage") {
            // The picture is removed only from the signed copy; request.fields, as recorded, still
            // holds it.
            picture = signedFields["image"];
            signedFields.erase("image");
        }
        const auto token = signedFields.find("token");
        // The sign is checked before the token, so a bad sign is reported even when the token is
        // also unknown. Neither refused case is recorded.
        if (!SandboxSigning::verify(signedFields)) {
            m_server.log(
                "sandbox: bad sign on " + req.path + ": text '" + SandboxSigning::signText(signedFields) + "'");
            res.set_content(R"({"result":"fail","message":"签名错误","data":{}})", kJson);
            return;
        }
        // A missing token and a token with no owner get the same code-1 answer asking the client
        // to log in again.
        if (token == signedFields.end() || m_server.accounts().ownerOf(token->second).empty()) {
            res.set_content(R"({"result":"fail","code":1,"message":"token已失效，请重新登录","data":{}})", kJson);
            return;
        }
        Reply replaced;
        bool isReplaced = false;
        int upload = 0;
        {
            // Recording, the replacement lookup and the upload counter share one locked block, so
            // concurrent uploads each get a distinct number.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received[operation].push_back(request);
            const auto it = m_replies.find(operation);
            if (it != m_replies.end()) {
                replaced = it->second;
                isReplaced = true;
            }
            if (operation == "uploadImage")
                upload = ++m_uploads;
        }
        // The delay runs outside the lock, so a slow replacement does not hold up other requests
        // or test calls. A replacement also overrides the upload answer, although the upload was
        // still counted.
        if (isReplaced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(replaced.delayMs));
            res.set_content(replaced.body, kJson);
        } else if (operation == "uploadImage") {
            // Upload numbers cycle the picture name through 1, 2 and 3; for example, the fourth
            // upload gives (4 - 1) % 3 + 1 = 1. An empty or missing image part gets a fail answer
            // instead.
            res.set_content(!picture.empty() ? success(QJsonObject { { "url",
                                QStringLiteral("http://%1/demo/courseware/%2.png")
                                    .arg(QString::fromStdString(m_server.host()))
                                    .arg((upload - 1) % 3 + 1) } })
                                             : text(QJsonObject { { "result", "fail" }, { "message", "没有图片" } }),
                kJson);
        } else {
            res.set_content(answer(operation, request.fields), kJson);
        }
    };
    // The parts are read as they come, so that their order can be checked.
    const auto route = [handle](const std::string &operation, const httplib::Request &req, httplib::Response &res,
                           const httplib::ContentReader &reader) {
        Parts parts;
        // The header callback opens a new part with empty content, and the content callback
        // appends each chunk to the latest part. Parts therefore keep their send order, and a part
        // delivered in several chunks is joined.
        if (req.is_multipart_form_data()) {
            reader(
                [&parts](const httplib::MultipartFormData &file) {
                    parts.emplace_back(file.name, std::string());
                    return true;
                },
                [&parts](const char *data, size_t size) {
                    if (!parts.empty())
                        parts.back().second.append(data, size);
                    return true;
                });
        } else {
            // A non-multipart body is read and dropped, so its fields come only from req.params.
            reader([](const char *, size_t) { return true; });
        }
        handle(operation, req, parts, res);
    };
    // The list operation has an address of its own but goes through the same checks and recording.
    http.Post("/v2.4/homework/getLessonWorkList",
        [route](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
            route("getLessonWorkList", req, res, reader);
        });
    // Every other operation is named by the captured path segment. Any word is accepted and handed
    // to answer().
    http.Post(R"(/api/homework/(\w+))",
        [route](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
            route(req.matches[1], req, res, reader);
        });
}
