#pragma once

#include "sandboxsigning.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// The classroom's routes: the server address lists (loopback addresses
// only), captured "ping" outputs for them that a stand-in runner answers
// with, and the ping-test uploads, kept as received. A fault switch makes
// the route in use (the first) degrade.
class ClassroomProbeService
{
public:
    struct Route
    {
        QString ip; // 127.0.0.0/8 only
        int port = 0;
        int udpPort = 0;
        int averageMs = 10; // what its captured ping output shows
        int lost = 0; // of 10 echo requests
    };

    explicit ClassroomProbeService(SandboxServer &server);

    // The routes in the order the lists give them; addresses outside
    // 127.0.0.0/8 are dropped. The default: 127.0.0.1 (good), 127.0.0.2
    // (fair), 127.0.0.3 (poor), 127.0.0.4 (nothing answers).
    void setRoutes(const std::vector<Route> &routes);
    std::vector<Route> routes() const;
    // The ports of the route at index (the classroom server listening there).
    // The server list for the room connection names only routes with ports.
    void setRoutePorts(size_t index, int tcp, int udp);

    // The first route answers slowly and loses requests; with a hook, the
    // classroom server of that route is told as well (it drops its links).
    void setRouteDegraded(bool degraded);
    bool routeDegraded() const;
    void setDegradeHook(std::function<void(bool)> hook);

    // What "ping -n 10 -w 1000 <ip>" printed, Windows form, per route
    // (degradation included), for KeStandInPingRunner.
    QHash<QString, QString> pingCaptures() const;
    // Keeps "<ip>.txt" files of the captures (and "default.txt", nothing
    // answering) in dir, rewritten when a route changes.
    bool setCaptureFolder(const QString &dir);

    // The ping-test uploads as received.
    std::vector<SandboxSigning::Fields> uploads() const;
    int requestCount(const std::string &path) const;

    // The captured output of one run.
    static QString windowsPing(const QString &ip, int sent, int lost, int averageMs);

private:
    void registerRoutes();
    bool writeCaptures(); // with m_mutex held

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    std::vector<Route> m_routes;
    bool m_degraded = false;
    std::function<void(bool)> m_hook;
    QString m_captureFolder;
    std::vector<SandboxSigning::Fields> m_uploads;
    std::map<std::string, int> m_counts;
};
