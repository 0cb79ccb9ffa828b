#pragma once

#include <QString>

// The account state of the client, filled by the login and read by every
// request and launch.
struct KeAccountState
{
    QString token;
    QString userId;
    QString nickName;
    QString realName;
    QString loginName;
    QString loginTime;
    QString headPicture;
    QString password; // as typed at the last login attempt
    QString passwordHash; // md5Hex of the password of the last successful login
    QString mobileNo;
    QString location = QStringLiteral("0,0"); // "lng,lat"
    QString deviceDescription;
    QString miniClassToken;
    bool isStudentUser = true; // false: a parent or auditor
};

KeAccountState &keAccountState();
