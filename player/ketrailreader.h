#pragma once

#include <QString>
#include <QStringList>

// Reads a downloaded pen trail: a ".encrypt" file (the client's conversion,
// read back with the shared trail key) or a plain ".txt" file of the small
// class. What cannot be read is said, and whatever was read is kept.
class KeTrailReader
{
public:
    enum Status { Ok, Missing, Empty, Damaged };
    struct Result
    {
        Status status = Missing;
        QStringList lines;
    };

    static Result read(const QString &path);
    static Result read(const QString &path, const QByteArray &key);
};
