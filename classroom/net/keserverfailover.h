#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// When the classroom moves to another server: three drops of the link in a
// row start a change of server; each change takes the next server of the
// list after the current one, and after one round over the list the other
// protocol (TCP or UDP) is tried for a second round. Pure logic: the handler
// applies the decisions to the socket, the launch record and the UI.
class KeServerFailover
{
public:
    struct Server
    {
        QString ip;
        int port = 0;
        int udpPort = 0;
    };

    // What one change of server does.
    struct Rotation
    {
        bool connect = false; // connect to `server`; otherwise the change failed
        Server server;
        bool toggleProtocol = false;
        QStringList results; // autoChangeIpResult texts
    };

    // What one report of the link asks for.
    struct LinkDecision
    {
        QStringList results; // autoChangeIpResult texts, in order
        bool changeServer = false; // `rotation` is to be applied now
        Rotation rotation;
        bool autoConnection = false; // sigAutoConnectionNetwork, after the results
    };

    // The link came up (true) or was lost (false); a change of server that
    // this starts is decided at once, over `servers`.
    LinkDecision linkResult(bool success, const QList<Server> &servers, const QString &currentIp);
    // The next server after `currentIp`, or the change fails when the list
    // is empty or both rounds are used up. The server is chosen (the launch
    // record follows it) even when no attempt is left.
    Rotation next(const QList<Server> &servers, const QString &currentIp);

    int dropCount() const { return m_dropCount; }
    bool changingServer() const { return m_changingServer; }
    int attempts() const { return m_attempts; }

    static constexpr int kDropsBeforeChange = 3;

private:
    int m_dropCount = 0;
    bool m_changingServer = false;
    int m_attempts = 0;
};
