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
    QString password;
    QString mobileNo;
    QString location;
    QString deviceDescription;
    QString miniClassToken;
};

KeAccountState &keAccountState();
