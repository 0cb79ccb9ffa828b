/*
 * Plays the account, leave, version, IP-location and STS token services on the sandbox server's
 * HTTP router. The constructor seeds one demo student and registers the routes. Handlers run on
 * the server's threads, so students, tokens and both modes sit behind m_mutex. Tokens from
 * userLogin or issueToken map to a mobile number, and studentOf turns a request's token field into
 * that student. Most /v2.4 routes first pass m_server.checkSign. The /sandbox routes let a test
 * switch the version answer and the installer download between requests.
 */
#include "accountservice.h"

#include "lessonservice.h"
#include "sandboxserver.h"

#include <kedeployment.h>

#include <httplib.h>
#include <openssl/evp.h>

#include <cstdlib>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kJson[] = "application/json;charset=UTF-8";

// Gives the hex MD5 digest as SandboxSigning::md5Hex returns it with false. Stored passwords and
// the /v3/ip sig are compared against this form.
std::string md5(const std::string &text)
{
    return SandboxSigning::md5Hex(text, false);
}

// Sends the object as compact JSON with the default status, so every answer, failure included, is
// HTTP 200.
void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// The result/message/data shape of most routes. userLogin answers with a code field instead.
QJsonObject fail(const char *message)
{
    return QJsonObject { { "result", "fail" }, { "message", QString::fromUtf8(message) }, { "data", QJsonObject() } };
}

// The stand-in installer: records that it ran, beside itself.
const char kInstaller[] = "#!/bin/sh\n"
                          "echo \"renovex ran with $# arguments\" >> \"$(dirname \"$0\")/renovex-ran.txt\"\n";

std::string decryptCertificate(const std::string &base64)
{
    const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The plaintext is never longer than the ciphertext. The 16 extra bytes leave the room
    // EVP_DecryptUpdate may need for one block.
    std::string out(size_t(cipher.size()) + 16, '\0');
    int n = 0, tail = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                  reinterpret_cast<const unsigned char *>(KeDeployment::kTextKey),
                  reinterpret_cast<const unsigned char *>(KeDeployment::kTextIv))
        == 1;
    ok = ok
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(&out[0]), &n,
               reinterpret_cast<const unsigned char *>(cipher.constData()), cipher.size())
            == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(&out[0]) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // A bad key, bad padding or bad base64 yields an empty string, which no caller accepts as a
    // certificate.
    if (!ok)
        return {};
    // Trims the buffer to the bytes that Update and Final actually produced.
    out.resize(size_t(n + tail));
    return out;
}

} // namespace

// The demo student's password is stored as its MD5, and logins compare against that hash. Routes
// are registered on m_server's router during construction.
AccountService::AccountService(SandboxServer &server)
    : m_server(server)
{
    Student demo;
    demo.passwordMd5 = md5(kDemoPassword);
    demo.userId = 10086;
    demo.realName = "林小雨";
    demo.nickName = "小雨";
    m_students[kDemoMobile] = demo;
    registerRoutes();
}

void AccountService::setVersionMode(VersionMode mode)
{
    // Locked because request handlers read the mode on server threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_versionMode = mode;
}

void AccountService::setDownloadMode(DownloadMode mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_downloadMode = mode;
}

// An empty address makes getUserInfoByToken answer with baseUrl + "/static/head.png".
void AccountService::setHeadPicture(const std::string &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_headPicture = address;
}

bool AccountService::parseVersionMode(const std::string &text, VersionMode *mode)
{
    // Unknown text returns false and leaves *mode unchanged.
    if (text == "none")
        *mode = VersionMode::None;
    else if (text == "optional")
        *mode = VersionMode::Optional;
    else if (text == "forced")
        *mode = VersionMode::Forced;
    else
        return false;
    return true;
}

// Uses the same counter as userLogin, so the tokens of one run never repeat. Each token issued
// here belongs to the demo mobile.
std::string AccountService::issueToken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string token = "sbx-token-" + std::to_string(m_nextToken++);
    m_tokens[token] = kDemoMobile;
    return token;
}

std::string AccountService::ownerOf(const std::string &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_tokens.find(token);
    // An unknown token gives an empty text.
    return it == m_tokens.end() ? std::string() : it->second;
}

void AccountService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    http.Post("/v2.4/user/userLogin", [this](Req req, Res res) {
        const auto f = SandboxServer::fields(req);
        const std::string mobile = f.count("mobileNo") ? f.at("mobileNo") : "";
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_students.find(mobile);
        // The client must send the password already hashed, since the field is compared with
        // passwordMd5 as is. This route needs no signature.
        if (it == m_students.end() || !f.count("password") || f.at("password") != it->second.passwordMd5) {
            reply(res, QJsonObject { { "code", "10001" }, { "message", "账号或密码错误" }, { "data", QJsonObject() } });
            return;
        }
        // Several logins give several tokens, and all of them stay valid.
        const std::string token = "sbx-token-" + std::to_string(m_nextToken++);
        m_tokens[token] = mobile;
        reply(res,
            QJsonObject { { "code", "00000" }, { "message", "登录成功" },
                { "data", QJsonObject { { "token", QString::fromStdString(token) } } } });
    });

    http.Post("/v2.4/user/getUserInfoByToken", [this](Req req, Res res) {
        const auto f = SandboxServer::fields(req);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto owner = m_tokens.find(f.count("token") ? f.at("token") : "");
        if (owner == m_tokens.end()) {
            reply(res, fail("token无效"));
            return;
        }
        // at() finds the student because tokens are stored only for mobiles present in m_students.
        const Student &s = m_students.at(owner->second);
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data",
                    QJsonObject { { "realName", QString::fromStdString(s.realName) },
                        { "nickName", QString::fromStdString(s.nickName) },
                        { "headUrl",
                            QString::fromStdString(
                                m_headPicture.empty() ? m_server.baseUrl() + "/static/head.png" : m_headPicture) },
                        { "userId", s.userId }, { "mobileNo", QString::fromStdString(owner->second) } } } });
    });

    http.Post("/v2.4/user/login", [this](Req req, Res res) {
        // When checkSign returns false, this handler writes nothing more.
        if (!m_server.checkSign(req, res, SandboxSigning::Case::Lower))
            return;
        const auto f = SandboxServer::fields(req);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_students.find(f.count("mobileNo") ? f.at("mobileNo") : "");
        if (it == m_students.end() || f.at("password") != it->second.passwordMd5) {
            reply(res, fail("登录已过期"));
            return;
        }
        reply(res, QJsonObject { { "result", "success" }, { "message", "" }, { "data", QJsonObject() } });
    });

    http.Post("/v2.4/contract/getLinkMan", [this](Req req, Res res) {
        if (!m_server.checkSign(req, res, SandboxSigning::Case::Lower))
            return;
        // A fixed pair of contacts, answered to any signed request.
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data",
                    QJsonObject {
                        { "ccInfo", QJsonObject { { "userName", "周老师" }, { "userMobile", "400-800-1234" } } },
                        { "crInfo", QJsonObject { { "userName", "陈老师" }, { "userMobile", "13900001111" } } } } } });
    });

    http.Post("/v2.4/version/getLatestVersion", [this](Req req, Res res) {
        const auto f = SandboxServer::fields(req);
        const std::string appName = f.count("appName") ? f.at("appName") : "";
        // Only these two app names are known. Any other name gets a "fail" answer.
        if (appName != "stu_pc_1v1" && appName != "stu_pc_beta") {
            reply(res, QJsonObject { { "result", "fail" }, { "message", "FAIL" }, { "data", QJsonObject() } });
            return;
        }
        VersionMode mode;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mode = m_versionMode;
        }
        // None answers 60801, the older version. Optional and Forced answer 60900, and isForce is
        // 1 only for Forced.
        const bool newer = mode != VersionMode::None;
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "SUCCESS" },
                { "data",
                    QJsonObject { { "versionCode", newer ? 60900 : 60801 },
                        { "versionName", newer ? "6.09.00.001" : "6.08.01.131" },
                        { "isForce", mode == VersionMode::Forced ? 1 : 0 },
                        { "appName", QString::fromStdString(appName) },
                        { "downloadUrl", QString::fromStdString(m_server.baseUrl() + "/download/renovex.exe") } } } });
    });

    http.Get("/download/renovex.exe", [this](Req, Res res) {
        DownloadMode mode;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mode = m_downloadMode;
        }
        const std::string body = kInstaller;
        if (mode == DownloadMode::Error) {
            res.status = 500;
            res.set_content("installer unavailable", "text/plain");
        } else if (mode == DownloadMode::Truncated) {
            // Promise more than is sent, then drop the connection.
            res.set_content_provider(
                body.size() * 4, "application/octet-stream", [body](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset == 0)
                        sink.write(body.data(), body.size());
                    return offset == 0;
                });
        } else {
            res.set_content(body, "application/octet-stream");
        }
    });

    // Callers must hold m_mutex, because the lambda reads m_tokens and m_students without locking.
    // It returns null for a missing or unknown token.
    const auto studentOf = [this](const SandboxSigning::Fields &f) -> Student * {
        const auto owner = m_tokens.find(f.count("token") ? f.at("token") : "");
        return owner == m_tokens.end() ? nullptr : &m_students.at(owner->second);
    };

    http.Post("/v2.4/app/leave/leaveLastCount", [this, studentOf](Req req, Res res) {
        if (!m_server.checkSign(req, res))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        Student *s = studentOf(SandboxServer::fields(req));
        if (!s) {
            reply(res, fail("token已失效"));
            return;
        }
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data",
                    QJsonObject {
                        { "remainCountYear", s->remainCountYear }, { "remainCountHour", s->remainCountHour } } } });
    });

    http.Post("/v2.4/app/leave/insertLeave", [this, studentOf](Req req, Res res) {
        if (!m_server.checkSign(req, res))
            return;
        const auto f = SandboxServer::fields(req);
        std::lock_guard<std::mutex> lock(m_mutex);
        Student *s = studentOf(f);
        const std::string lesson = f.count("lessonFid") ? f.at("lessonFid") : "";
        // A leave needs a valid token, a lesson id and a non-empty reason.
        if (!s || lesson.empty() || !f.count("applyReason") || f.at("applyReason").empty()) {
            reply(res, fail("请假失败"));
            return;
        }
        // The per-student set rejects a second leave for the same lesson before any counter
        // changes.
        if (!s->leaves.insert(lesson).second) {
            reply(res, fail("该课程已请假"));
            return;
        }
        // Both counters stop at 0 instead of going negative.
        s->remainCountYear = std::max(0, s->remainCountYear - 1);
        s->remainCountHour = std::max(0, s->remainCountHour - 1);
        // atoll turns an id that is not a number into 0. That value is still passed on to the
        // lesson service.
        m_server.lessons().takeLeave(std::atoll(lesson.c_str()));
        reply(res, QJsonObject { { "result", "success" }, { "message", "新增请假成功" }, { "data", QJsonObject() } });
    });

    http.Post("/v2.4/pli/findevaluation", [this, studentOf](Req req, Res res) {
        if (!m_server.checkSign(req, res))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!studentOf(SandboxServer::fields(req))) {
            reply(res, fail("token已失效"));
            return;
        }
        // The same three leave records answer every valid token.
        const QJsonArray list { QJsonObject {
                                    { "id", 501 }, { "status", 3 }, { "createdOn", "2026-11-02 10:00:00.0" } },
            QJsonObject { { "id", 502 }, { "status", 4 }, { "createdOn", "2026-12-01 09:30:00.0" } },
            QJsonObject { { "id", 503 }, { "status", 2 }, { "createdOn", "2026-12-01 09:30:00.0" } } };
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data", QJsonObject { { "status", 4 }, { "leaveList", list } } } });
    });

    http.Post("/v2.4/person/setting/changePassword", [this, studentOf](Req req, Res res) {
        if (!m_server.checkSign(req, res))
            return;
        const auto f = SandboxServer::fields(req);
        std::lock_guard<std::mutex> lock(m_mutex);
        Student *s = studentOf(f);
        if (!s) {
            reply(res, fail("token已失效"));
            return;
        }
        // The new password must be 32 characters long, the length of an MD5 hex digest, and is
        // stored as sent.
        if (!f.count("oldPassword") || f.at("oldPassword") != s->passwordMd5 || !f.count("newPassword")
            || f.at("newPassword").size() != 32) {
            reply(res, fail("原密码错误"));
            return;
        }
        s->passwordMd5 = f.at("newPassword");
        reply(res, QJsonObject { { "result", "success" }, { "message", "修改成功" }, { "data", QJsonObject() } });
    });

    // IP location: key and sig, where sig = md5("key=" + key + secret).
    http.Get("/v3/ip", [this](Req req, Res res) {
        const std::string key = req.get_param_value("key");
        const std::string sig = req.get_param_value("sig");
        // Both the key and the signature must match, otherwise the answer is status "0" with
        // infocode 10007.
        if (key != KeDeployment::kIpLocationKey || sig != md5("key=" + key + KeDeployment::kIpLocationSecret)) {
            m_server.log("sandbox: bad sig on /v3/ip");
            reply(
                res, QJsonObject { { "status", "0" }, { "info", "INVALID_USER_SIGNATURE" }, { "infocode", "10007" } });
            return;
        }
        reply(res,
            QJsonObject { { "status", "1" }, { "info", "OK" }, { "infocode", "10000" }, { "province", "上海市" },
                { "city", "上海市" }, { "rectangle", "121.0,31.0;121.5,31.5" } });
    });

    http.Post("/v1.0.0/openapi/sts/getToken", [this](Req req, Res res) {
        // Reads a JSON body, unlike the form-field routes. A body that is not JSON gives an empty
        // object and fails the appid check.
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const std::string certificate = body.value("certificate").toString().toStdString();
        // Accepted only when appid matches kLiveRoomAppId and the certificate, AES-128-CBC under
        // kTextKey and kTextIv, decrypts to kTextKey itself.
        if (body.value("appid").toString() != QLatin1String(KeDeployment::kLiveRoomAppId)
            || decryptCertificate(certificate) != KeDeployment::kTextKey) {
            m_server.log("sandbox: bad certificate on /v1.0.0/openapi/sts/getToken");
            reply(
                res, QJsonObject { { "code", 401 }, { "message", "certificate invalid" }, { "data", QJsonObject() } });
            return;
        }
        // The token only echoes userId; a missing userId gives "sts--sandbox".
        const QString userId = body.value("userId").toString();
        reply(res,
            QJsonObject { { "code", 0 }, { "message", "ok" },
                { "data", QJsonObject { { "token", "sts-" + userId + "-sandbox" }, { "expire", 7200 } } } });
    });

    http.Post("/sandbox/version", [this](Req req, Res res) {
        VersionMode mode;
        // An unknown mode answers 400 with no body and keeps the current mode.
        if (!parseVersionMode(req.get_param_value("mode"), &mode)) {
            res.status = 400;
            return;
        }
        setVersionMode(mode);
        res.set_content("ok", "text/plain");
    });
    http.Post("/sandbox/download", [this](Req req, Res res) {
        const std::string mode = req.get_param_value("mode");
        // Any text other than "truncated" or "error", including none, restores Ok.
        setDownloadMode(mode == "truncated" ? DownloadMode::Truncated
                : mode == "error"           ? DownloadMode::Error
                                            : DownloadMode::Ok);
        res.set_content("ok", "text/plain");
    });
}
