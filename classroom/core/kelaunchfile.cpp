/*
 * Locates the launch file in the data folder and reads it, reporting a Status and a ready-made
 * failure line. The checks run in order: folder, file, opening, then content. Each of the first
 * three failures returns at once; an empty file still returns its path, with status Empty.
 */
#include "kelaunchfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString KeLaunchFile::dataFolderFor(const QString &documentsLocation)
{
    const QString base = documentsLocation.isEmpty() ? QStringLiteral("C:/") : documentsLocation + QLatin1Char('/');
    return base + QStringLiteral("Kelo/temp/");
}

QString KeLaunchFile::dataFolder()
{
    return dataFolderFor(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

KeLaunchFile KeLaunchFile::read(const QString &folder)
{
    KeLaunchFile file;
    // folder is joined to the file name without a separator, so it must end in "/", as the result
    // of dataFolderFor does.
    file.path = folder + QStringLiteral("courware.ini");
    if (!QDir(folder).exists()) {
        file.status = Status::NoFolder;
        file.failureLine = QStringLiteral("Dir: %1 does not existed").arg(folder);
        return file;
    }
    if (!QFile::exists(file.path)) {
        file.status = Status::NoFile;
        file.failureLine = QStringLiteral("File: %1 does not existed").arg(file.path);
        return file;
    }
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly)) {
        file.status = Status::CannotOpen;
        file.failureLine = QStringLiteral("Open file: %1 failed.").arg(file.path);
        return file;
    }
    file.text = QString::fromUtf8(in.readAll());
    in.close();
    if (file.text.isEmpty()) {
        file.status = Status::Empty;
        file.failureLine = QStringLiteral("backData.length() < 1");
    }
    return file;
}
