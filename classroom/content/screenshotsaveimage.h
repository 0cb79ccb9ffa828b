#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QQuickItemGrabResult;

// Board screenshots: grabs a visual item into a picture file in
// "<Documents>/Kelo/tempimages", reserves a second file name for the part
// the user crops, and removes both again. Pictures left by an earlier run are
// swept when the first of these objects is made in the process.
class ScreenshotSaveImage : public QObject
{
    Q_OBJECT
    // The file name reserved for the cropped picture.
    Q_PROPERTY(QString tempGrabPicture READ tempGrabPicture)
    // Where the pictures go (question pictures are captured into it too).
    Q_PROPERTY(QString folder READ folder CONSTANT)
public:
    explicit ScreenshotSaveImage(QObject *parent = nullptr);

    // "<Documents>/Kelo/tempimages".
    static QString pictureFolder();
    // Removes the pictures (*.png, *.jpg in any letter case) under folder and
    // its subfolders; files only, symbolic links left alone.
    static void sweep(const QString &folder);

    QString tempGrabPicture() const { return m_cropPath; }
    QString folder() const { return m_folder; }
    QString screenshotPath() const { return m_screenshotPath; }

    Q_INVOKABLE void grabImage(QObject *itemObj);
    Q_INVOKABLE void deleteTempImage();

signals:
    void sigSendScreenshotName(QString paths);

public slots:
    void saveimage();

private:
    QString m_folder;
    QSharedPointer<QQuickItemGrabResult> m_grab;
    QString m_screenshotPath;
    QString m_cropPath;
};
