/*
 * Registers two POST routes on the sandbox server that give media credentials to a student whose
 * signed request admitStudent accepts. Each route reads the form fields that admitStudent fills in
 * and rejects missing or malformed ones with a "fail" envelope. Otherwise it wraps the relay's
 * channel key or user signature in a "success" envelope.
 */
#include "mediaservice.h"

#include "sandboxmediarelay.h"
#include "sandboxserver.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json;charset=UTF-8");
}

QJsonObject success(const QJsonObject &data)
{
    return QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } };
}

QJsonObject failure(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "message", message }, { "data", QJsonObject() } };
}

// A missing key yields an empty string, and each route rejects that: an empty channelName or key
// fails, and an empty uId parses as 0.
std::string value(const SandboxSigning::Fields &f, const char *key)
{
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

} // namespace

MediaService::MediaService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

void MediaService::registerRoutes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    m_server.http().Post("/v2.4/getDynamicKey", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        // On refusal the handler returns without writing to res, so the answer is whatever
        // admitStudent has set.
        if (!m_server.admitStudent(req, res, &f))
            return;
        const std::string channel = value(f, "channelName");
        // strtoul reads leading decimal digits: "42" gives 42, "42x" also gives 42, and a missing
        // or non-numeric uId gives 0, which is refused below.
        const unsigned long uid = std::strtoul(value(f, "uId").c_str(), nullptr, 10);
        if (channel.empty() || uid == 0) {
            reply(res, failure(QStringLiteral("参数错误")));
            return;
        }
        reply(res,
            success(
                { { "channelKey", QString::fromStdString(SandboxMediaRelay::channelKey(channel, uint32_t(uid))) } }));
    });
    m_server.http().Post("/v2.4/lesson/getQQSign", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        const std::string identifier = value(f, "key");
        // identifier must be non-empty and umengAppKey exactly 24 characters long; a missing
        // umengAppKey counts as length 0 and is refused.
        if (identifier.empty() || value(f, "umengAppKey").size() != 24) {
            reply(res, failure(QStringLiteral("参数错误")));
            return;
        }
        reply(res, success({ { "qqSign", QString::fromStdString(SandboxMediaRelay::userSig(identifier)) } }));
    });
}
