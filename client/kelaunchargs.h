#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The command lines of the lesson programs.
namespace KeLaunchArgs {

// Who is launching: the values of the account and the process.
struct Identity
{
    QString userId;
    QString miniClassToken;
    QString appVersion;
};

// UTF-8, then percent-encoded; letters, digits and "-._~" stay.
QString pct(const QString &text);
// A value that the program's reader takes as it is: only the characters
// that would cut or re-key the argument ("%", "&", "=", "#") are encoded,
// so spaces and Chinese names still arrive unencoded.
QString bare(const QString &text);

// "appurl://?..." of the live-room classroom, the live-room player and the
// courseware preview.
QString classRoomUrl(const QJsonObject &roomData, const Identity &who);
QString playerUrl(const QJsonObject &roomData, const Identity &who);
QString courseUrl(const QJsonObject &roomData, const Identity &who);

// The ten arguments of the old playback program.
struct PlayerArgs
{
    QString lessonId;
    QString subject;
    QString name;
    QString teacherName;
    QString trailFolder; // full path
    QString trailFile; // number + ".encrypt"
    QString token;
    QString appVersion;
    QString loginName;
};
QStringList oldPlayerArguments(const PlayerArgs &args);

} // namespace KeLaunchArgs
