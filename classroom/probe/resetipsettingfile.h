#pragma once

#include <QString>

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

    // launchText is the launch file as read ("lesson###connection"); the
    // request waits at most waitMs. True when the server list was replaced.
    bool resetIpSettingFile(const QString &launchText, int waitMs = 5000);

private:
    TemporaryParameter *m_room;
    QString m_baseUrl;
};
