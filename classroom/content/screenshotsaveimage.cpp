/*
 * Captures a Quick item to a JPEG in the pictures folder, reserves a second name for its cropped
 * part, and deletes both on request. grabImage starts an asynchronous grab; saveimage, run on the
 * grab's ready signal, writes the file and reports its path. deleteTempImage then removes whatever
 * paths have been recorded.
 */
#include "screenshotsaveimage.h"

#include "keroomcontentlog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QStandardPaths>

ScreenshotSaveImage::ScreenshotSaveImage(QObject *parent)
    : QObject(parent)
    , m_folder(pictureFolder())
{
    QDir().mkpath(m_folder);
    // Once per process: every screenshot element has its own object, and a
    // later one must not take the picture another is cropping.
    static bool swept = false;
    if (!swept) {
        swept = true;
        sweep(m_folder);
    }
}

QString ScreenshotSaveImage::pictureFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kelo/tempimages");
}

void ScreenshotSaveImage::sweep(const QString &folder)
{
    QDirIterator it(folder, { QStringLiteral("*.png"), QStringLiteral("*.jpg") },
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            QFile::remove(path);
    }
}

void ScreenshotSaveImage::grabImage(QObject *itemObj)
{
    auto *item = qobject_cast<QQuickItem *>(itemObj);
    if (!item) {
        qCDebug(lcRoomContent) << "ScreenshotSaveImage::grabImage not a visual item" << itemObj;
        return;
    }
    // The shared pointer keeps the grab result alive until its ready signal fires; a new call
    // replaces the result kept.
    m_grab = item->grabToImage();
    if (!m_grab) {
        qCDebug(lcRoomContent) << "ScreenshotSaveImage::grabImage the item is not shown";
        return;
    }
    connect(m_grab.data(), &QQuickItemGrabResult::ready, this, &ScreenshotSaveImage::saveimage);
}

void ScreenshotSaveImage::saveimage()
{
    if (!m_grab)
        return;
    const QImage image = m_grab->image();
    const QDateTime now = QDateTime::currentDateTime();
    // Both names come from the same moment, one in seconds and one in milliseconds, so they
    // differ: at 1000.5 s past the epoch the screenshot is "1000.jpg" and the crop "1000500.jpg".
    // Two shots in the same second write the same screenshot file, and the ".jpg" suffix makes
    // QImage save it as JPEG.
    const QString screenshot
        = m_folder + QLatin1Char('/') + QString::number(now.toSecsSinceEpoch()) + QStringLiteral(".jpg");
    m_cropPath = m_folder + QLatin1Char('/') + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".jpg");
    if (!image.save(screenshot)) {
        qCDebug(lcRoomContent) << "ScreenshotSaveImage::saveimage cannot write" << screenshot;
        return;
    }
    m_screenshotPath = screenshot;
    emit sigSendScreenshotName(screenshot);
}

void ScreenshotSaveImage::deleteTempImage()
{
    // Each recorded path is removed and then cleared, so a second call does nothing and
    // tempGrabPicture reads "" afterwards.
    for (QString *path : { &m_screenshotPath, &m_cropPath }) {
        if (path->isEmpty())
            continue;
        if (QFile::exists(*path))
            QFile::remove(*path);
        path->clear();
    }
}
