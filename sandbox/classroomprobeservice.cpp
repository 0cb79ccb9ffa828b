/*
 * Serves the classroom's network routes on the sandbox HTTP server and keeps Windows-style ping
 * outputs for them. One mutex guards the route list, the degraded flag, the hook, the capture
 * folder, the uploads and the request counts. The route list starts as four loopback addresses and
 * feeds both the address-list endpoints and the ping captures; while degraded, only the first
 * route's loss and latency are swapped when captures are built or written. Replacing the routes,
 * switching the degraded flag or setting the capture folder rewrites the capture files with the
 * mutex held, and the degrade hook runs only after the mutex is released.
 */
#include "classroomprobeservice.h"

#include "sandboxserver.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const char kJson[] = "application/json;charset=UTF-8";

// Serializes the body as compact JSON, so each reply is a single line.
void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

QJsonObject success(const QJsonValue &data)
{
    return QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } };
}

QJsonObject failure(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "message", message }, { "data", QJsonObject() } };
}

bool isLoopback(const QString &ip)
{
    QHostAddress a;
    return a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback();
}

// The degraded route: four of ten requests lost, the rest slow.
ClassroomProbeService::Route degradedOf(ClassroomProbeService::Route r)
{
    // Works on a copy, so the stored route keeps its own values; 4 lost of the 10 sent prints
    // "(40% loss)".
    r.lost = 4;
    r.averageMs = 380;
    return r;
}

} // namespace

ClassroomProbeService::ClassroomProbeService(SandboxServer &server)
    : m_server(server)
{
    m_routes = { { QStringLiteral("127.0.0.1"), 0, 0, 8, 0 }, { QStringLiteral("127.0.0.2"), 0, 0, 45, 0 },
        { QStringLiteral("127.0.0.3"), 0, 0, 150, 0 }, { QStringLiteral("127.0.0.4"), 0, 0, 0, 10 } };
    registerRoutes();
}

void ClassroomProbeService::setRoutes(const std::vector<Route> &routes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Non-loopback entries are dropped silently, so the indexes that setRoutePorts takes follow
    // the filtered order.
    m_routes.clear();
    for (const Route &r : routes) {
        if (isLoopback(r.ip))
            m_routes.push_back(r);
    }
    // The mutex is already held here, as writeCaptures requires; its result is ignored.
    writeCaptures();
}

std::vector<ClassroomProbeService::Route> ClassroomProbeService::routes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_routes;
}

void ClassroomProbeService::setRoutePorts(size_t index, int tcp, int udp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An out-of-range index is ignored without an error.
    if (index >= m_routes.size())
        return;
    m_routes[index].port = tcp;
    m_routes[index].udpPort = udp;
}

void ClassroomProbeService::setRouteDegraded(bool degraded)
{
    // The hook is copied under the lock and called after the lock is released. A hook that calls
    // back into this service, for example routeDegraded, would otherwise deadlock on the
    // non-recursive mutex.
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_degraded = degraded;
        writeCaptures();
        hook = m_hook;
    }
    if (hook)
        hook(degraded);
}

bool ClassroomProbeService::routeDegraded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_degraded;
}

void ClassroomProbeService::setDegradeHook(std::function<void(bool)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

QString ClassroomProbeService::windowsPing(const QString &ip, int sent, int lost, int averageMs)
{
    // All timeouts come first: with sent 10 and lost 4, the output has four "Request timed out."
    // lines, then six replies. The loss percentage truncates, so 1 lost of 3 shows 33%.
    const int received = sent - lost;
    QString text = QStringLiteral("\r\nPinging %1 with 32 bytes of data:\r\n").arg(ip);
    for (int i = 0; i < sent; ++i) {
        if (i < lost)
            text += QStringLiteral("Request timed out.\r\n");
        else
            text += QStringLiteral("Reply from %1: bytes=32 time=%2ms TTL=64\r\n").arg(ip).arg(averageMs);
    }
    text += QStringLiteral("\r\nPing statistics for %1:\r\n"
                           "    Packets: Sent = %2, Received = %3, Lost = %4 (%5% loss),\r\n")
                .arg(ip)
                .arg(sent)
                .arg(received)
                .arg(lost)
                .arg(sent > 0 ? lost * 100 / sent : 0);
    if (received > 0) {
        text += QStringLiteral("Approximate round trip times in milli-seconds:\r\n"
                               "    Minimum = %1ms, Maximum = %1ms, Average = %1ms\r\n")
                    .arg(averageMs);
    }
    return text;
}

QHash<QString, QString> ClassroomProbeService::pingCaptures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QHash<QString, QString> captures;
    for (size_t i = 0; i < m_routes.size(); ++i) {
        // Only index 0 is ever degraded. If two routes share an IP, the later one replaces the
        // earlier in the hash.
        const Route r = (i == 0 && m_degraded) ? degradedOf(m_routes[i]) : m_routes[i];
        captures.insert(r.ip, windowsPing(r.ip, 10, r.lost, r.averageMs));
    }
    return captures;
}

bool ClassroomProbeService::setCaptureFolder(const QString &dir)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_captureFolder = dir;
    return writeCaptures();
}

bool ClassroomProbeService::writeCaptures()
{
    // Without a folder nothing is written and the call still reports success.
    if (m_captureFolder.isEmpty())
        return true;
    if (!QDir().mkpath(m_captureFolder))
        return false;
    const auto write = [this](const QString &name, const QString &text) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
        // never sees a half-written capture.
        QSaveFile f(QDir(m_captureFolder).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit();
    };
    // default.txt stands for an address where nothing answers: all 10 requests are lost.
    bool ok = write(QStringLiteral("default.txt"), windowsPing(QStringLiteral("0.0.0.0"), 10, 10, 0));
    for (size_t i = 0; i < m_routes.size(); ++i) {
        const Route r = (i == 0 && m_degraded) ? degradedOf(m_routes[i]) : m_routes[i];
        // The write is placed before "&& ok" so that every file is still attempted after a
        // failure; the result is false if any write failed.
        ok = write(r.ip + QStringLiteral(".txt"), windowsPing(r.ip, 10, r.lost, r.averageMs)) && ok;
    }
    return ok;
}

std::vector<SandboxSigning::Fields> ClassroomProbeService::uploads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads;
}

int ClassroomProbeService::requestCount(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

void ClassroomProbeService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // A signed request with a known token, counted.
    const auto admit = [this](Req req, Res res, SandboxSigning::Fields *f) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counting happens before admission, so refused requests are counted too. The lock is
            // released before admitStudent runs.
            ++m_counts[req.path];
        }
        return m_server.admitStudent(req, res, f);
    };

    // The addresses the network view measures.
    http.Post("/v2.4/server/getCloudServerIpList", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        // When admission fails, the handler returns without writing a reply of its own.
        if (!admit(req, res, &f))
            return;
        QJsonArray list;
        // routes() takes the mutex itself, which is why this handler holds no lock at this point.
        for (const Route &r : routes())
            list.append(QJsonObject { { "ip", r.ip } });
        reply(res, success(list));
    });

    // The servers the room connection moves through, with their ports.
    http.Post("/v2.4/app/netWork/getIPList", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        // Only student requests get the list; anything else gets a failure whose message is
        // "userType".
        if (f["userType"] != "STU") {
            reply(res, failure(QStringLiteral("userType")));
            return;
        }
        // Only routes with a classroom server behind them.
        QJsonArray list;
        for (const Route &r : routes()) {
            // Ports are sent as strings, so a route with TCP port 5000 and UDP port 5001 appears
            // as "5000" and "5001".
            if (r.port <= 0)
                continue;
            list.append(QJsonObject {
                { "ip", r.ip }, { "port", QString::number(r.port) }, { "udpPort", QString::number(r.udpPort) } });
        }
        reply(res, success(list));
    });

    // Not signed: kept as received when it is a ping test of a student.
    http.Post("/v2.4/device/uploadPingTest", [this](Req req, Res res) {
        const SandboxSigning::Fields f = SandboxServer::fields(req);
        // The lock is held for the whole handler, so the count and the stored upload change
        // together.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[req.path];
        const auto tests = f.find("testList");
        const auto type = f.find("userType");
        // testList must parse as a JSON array and userType must be STU. Otherwise nothing is
        // stored, though the request has already been counted.
        if (tests == f.end() || !QJsonDocument::fromJson(QByteArray::fromStdString(tests->second)).isArray()
            || type == f.end() || type->second != "STU") {
            reply(res, failure(QStringLiteral("testList")));
            return;
        }
        m_uploads.push_back(f);
        reply(res, success(QJsonObject()));
    });

    // The fault switch of a running sandbox: POST on=1 or on=0.
    http.Post("/sandbox/routeFault", [this](Req req, Res res) {
        const SandboxSigning::Fields f = SandboxServer::fields(req);
        const auto on = f.find("on");
        // A missing "on", or any value other than "1", clears the fault. The reply reads the state
        // back after the hook has run.
        setRouteDegraded(on != f.end() && on->second == "1");
        reply(res, success(QJsonObject { { "degraded", routeDegraded() } }));
    });
}
