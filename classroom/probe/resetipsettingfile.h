#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class TemporaryParameter;

// Run once at start-up: forgets the routes measured and picked in earlier
// runs and fetches the list of classroom server addresses that the room
// connection moves through when its route fails.
class ResetIpSettingFile
{
public:
    // The process-wide room state and the run configuration's API address
    // unless given.
    explicit ResetIpSettingFile(TemporaryParameter *room = nullptr, const QString &baseUrl = QString());
    ~ResetIpSettingFile();

    // launchText is the launch file as read ("lesson###connection"); the
    // request waits at most waitMs. True when the server list was replaced.
    bool resetIpSettingFile(const QString &launchText, int waitMs = 5000);

    // The same in two steps, so that start-up's other requests run while the
    // list is on its way: start() forgets the earlier run's routes and sends
    // the request; finish() waits for the rest of waitMs and takes the list.
    void start(const QString &launchText, int waitMs = 5000);
    bool finish();

private:
    TemporaryParameter *m_room;
    QString m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    QElapsedTimer m_sent;
    int m_waitMs = 0;
};
