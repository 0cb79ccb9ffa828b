#pragma once

#include "keliveroomlaunch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The live classroom started for a live-room lesson from the schedule: one
// "appurl://?roomId=…&userId=…&userRole=…&token=…" argument instead of a
// launch file. The room itself (lesson, teacher, classroom server) comes from
// the live-room service, asked with the token of the argument; its answer is
// turned into the same launch record the launch file gives. The answer's
// "server" names the classroom server (address, tcpPort, udpPort) and the
// session token of the classroom's own service requests.
class KeSkyClassEntry
{
public:
    // The path the room is asked for on the live-room service.
    static constexpr const char *kEnterPath = "/v1.0.0/openapi/room/enter";
    // The longest entry answer taken.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    // True for the name "skyclass" (a folder and ".exe" are ignored).
    static bool isSkyClassProgram(const QString &programPath);
    // Reads the arguments after the program's name; error says what is wrong.
    static KeSkyClassEntry fromArguments(const QStringList &arguments);
    // The enter request's address: the live-room host of the run
    // configuration, outside production with the stage in front (or the
    // configuration's one host for every stage, when it names one).
    static QString enterUrl(const QString &liveRoomHost, const QString &stagesHost, const QString &envType);

    bool isValid() const { return error.isEmpty(); }

    // Asks the service for the room and builds the launch record; an invalid
    // record (error set) when the request fails or the answer is unusable.
    KeLiveRoomLaunch fetchLaunch(const QString &url, int timeoutMs = 15000) const;
    // The launch record from the service's answer (status 0: no answer at all).
    KeLiveRoomLaunch launchFromAnswer(int status, const QByteArray &body) const;

    // "" when the argument is usable; otherwise one line (Chinese) saying why not.
    QString error;
    QString roomId, userId, userRole, nickName, envType, lessonTypeType, appVersion, token;
    bool listener = false; // a parent ("3") listens only
};
