#pragma once

#include <QString>
#include <QStringList>

// What the client starts the player with. Three forms, told apart by the
// program's name and the arguments:
// - one-to-one ("rewindoOld"): ten arguments, lesson id, an empty text, the
//   title and the trail folder as hexadecimal UTF-8, the ".encrypt" trail
//   file, user type, token, API version, application version, login name;
// - small class ("minrewindo"): nine arguments, room id, hexadecimal title
//   and folder, the ".txt" trail file, user type, token, API version,
//   application version, user id;
// - live room ("rewindo"): one "appurl://?" argument with the room and the
//   user; the player fetches the recording itself.
struct KePlayerArgs
{
    enum Form { Invalid, OneToOne, SmallClass, LiveRoom };

    Form form = Invalid;
    QString error; // why the arguments were refused
    QString lessonId; // lesson or room id
    QString title;
    QString trailFolder;
    QString trailFile; // a plain file name inside trailFolder
    QString userType;
    QString token;
    QString apiVersion;
    QString appVersion;
    QString user; // login name (one-to-one) or user id
    // Live room only.
    QString userRole, nickName, envType, appId, appKey;

    QString trailPath() const;

    // programName: the file name the player was started as ("rewindoOld",
    // "rewindoOld.exe", a full path, or the player's own name, which takes
    // the form from the arguments alone).
    static KePlayerArgs parse(const QString &programName, const QStringList &arguments);
    static QString formName(Form form);
};
