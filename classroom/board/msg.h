#pragma once

#include <QString>

// One recorded board command on a page: the whole JSON body of a stroke,
// polygon or ellipse, and who drew it.
struct Msg
{
    QString command;
    QString userId;

    bool operator==(const Msg &other) const { return command == other.command && userId == other.userId; }
};
