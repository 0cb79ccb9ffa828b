/*
 * Turns link reports into server-change decisions. Each failed report adds a drop, and successes
 * do not reset the count. The third counted drop resets the count and computes a rotation through
 * next at once. next picks the server after the current IP and counts its attempts over the
 * object's whole life.
 */
#include "keserverfailover.h"

KeServerFailover::LinkDecision KeServerFailover::linkResult(
    bool success, const QList<Server> &servers, const QString &currentIp)
{
    LinkDecision d;
    if (success) {
        if (m_changingServer) {
            m_changingServer = false;
            d.results << QStringLiteral("autoChangeIpSuccess");
        } else {
            d.autoConnection = true;
        }
        return d;
    }
    if (m_changingServer) {
        m_changingServer = false;
    } else if (++m_dropCount >= kDropsBeforeChange) {
        m_dropCount = 0;
        m_changingServer = true;
        d.results << QStringLiteral("showAutoChangeIpview");
        d.changeServer = true;
        d.rotation = next(servers, currentIp);
        d.results << d.rotation.results;
        // The change is under way; the link's next report is an ordinary one
        // again. Without any server the user is offered the reconnect.
        d.autoConnection = !m_changingServer;
        m_changingServer = false;
        return d;
    }
    d.autoConnection = true;
    return d;
}

KeServerFailover::Rotation KeServerFailover::next(const QList<Server> &servers, const QString &currentIp)
{
    Rotation r;
    if (servers.isEmpty()) {
        m_changingServer = false;
        r.results << QStringLiteral("autoChangeIpFail");
        return r;
    }
    int current = -1;
    for (int i = 0; i < servers.size(); ++i) {
        if (servers.at(i).ip == currentIp) {
            current = i;
            break;
        }
    }
    // An IP that is not in the list starts at the first server. Otherwise the choice wraps: with 3
    // servers and the current one at index 2, index 0 comes next.
    r.server = servers.at(current < 0 ? 0 : (current + 1) % servers.size());
    const int n = servers.size();
    // The attempts are never reset here. With n = 3, attempts 0 to 2 keep the protocol, attempt 3
    // toggles it, attempts 4 and 5 keep it, and every later change fails.
    if (m_attempts < 2 * n) {
        r.toggleProtocol = m_attempts == n;
        ++m_attempts;
        r.connect = true;
    } else {
        r.results << QStringLiteral("autoChangeIpFail");
    }
    return r;
}
