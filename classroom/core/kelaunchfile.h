#pragma once

#include <QString>

// Finding and reading the classroom launch file "courware.ini" that the
// client writes into the data folder just before it starts the classroom.
class KeLaunchFile
{
public:
    enum class Status { Ok, NoFolder, NoFile, CannotOpen, Empty };

    // Documents + "/Kelo/temp/"; "C:/Kelo/temp/" when there is no Documents location.
    static QString dataFolder();
    static QString dataFolderFor(const QString &documentsLocation);

    // Reads "courware.ini" from folder as UTF-8 (what the client writes).
    static KeLaunchFile read(const QString &folder);

    Status status = Status::Ok;
    QString path;
    QString text;
    // The start-up line for a failure ("File: ... does not existed"); empty on success.
    QString failureLine;
};
