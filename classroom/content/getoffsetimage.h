#pragma once

#include "imageprovider.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

class QQuickImageProvider;

// The long image viewport: a picture much taller than the board (a long
// courseware page, a question picture) is fetched once per lesson into a
// cache folder, scaled to the board width, and shown one board height at a
// time through the image provider "offsetImage". The trail board drives it
// when it loads a long picture and when it scrolls.
class GetOffsetImage : public QObject
{
    Q_OBJECT
public:
    // The board sizes of the launch record: middle board height and width,
    // full-screen board width and height.
    struct Boards
    {
        double midHeight = 0, midWidth = 0, fullWidth = 0, fullHeight = 0;
    };

    // The process's viewport: the lesson and board sizes of StudentData,
    // the user's Documents folder.
    static GetOffsetImage *instance();

    GetOffsetImage(
        const QString &documentsFolder, const QString &lessonId, const Boards &boards, QObject *parent = nullptr);

    // A provider for an engine to own; it shows this viewport's window.
    QQuickImageProvider *newImageProvider() const { return new ImageProvider(m_provider); }
    QImage windowImage() const { return m_provider.image(); }

    // "<Documents>/Kelo/ImageC/<lesson>/"; long pictures of boards in the
    // newer layout go to "ImageC16" in its place.
    QString cacheFolder() const { return m_cacheFolder; }
    QString cacheFolderInUse() const;
    // The cache file name of a picture scaled to width: the last two pieces of
    // its path (a hash of the URL when it has none) and the width.
    static QString cacheName(const QString &url, int width);

    void setBoardHeight(double height) { m_boardHeight = height; }
    double boardHeight() const { return m_boardHeight; }
    void setCurrentImageHeight(double height) { m_currentImageHeight = height; }
    double currentImageHeight() const { return m_currentImageHeight; }
    QImage longImage() const { return m_longImage; }
    void clearLongImage();
    // Downloads that send nothing for this long are given up (tests shorten it).
    void setDownloadTimeout(int ms) { m_downloadTimeoutMs = ms; }

    // The window at offSetY board heights (sign ignored) of the picture held.
    QImage cutWindow(double offSetY);

public slots:
    void getOffSetImage(QString imageUrl, double offSetY);
    void getOffSetImage(double offSetY);

signals:
    void reShowOffsetImage(int width, int height);
    void sigCurrentImageHeight(double imageHeight);

private:
    // The picture scaled to the board width, from the cache or downloaded;
    // *superseded when a later fetch started while this one waited.
    QImage fetch(const QString &url, bool *superseded);
    QByteArray download(const QString &url);
    // The long picture's height at the full-screen board's size.
    int fullScreenHeight() const;
    // The window at the full-screen board's size: made of bands of the
    // picture scaled once each and kept while they are near the window,
    // rather than the whole picture scaled (a 60 000-row picture at full
    // screen would take a gigabyte).
    QImage fullScreenWindow(int top, int rows);
    const QImage &fullScreenBand(int index);

    Boards m_boards;
    QString m_cacheFolder;
    ImageProvider m_provider;
    double m_boardHeight;
    double m_currentImageHeight;
    QImage m_longImage;
    // Bands of the full-screen picture by index, and the picture they are of.
    QMap<int, QImage> m_bands;
    qint64 m_bandSource = -1;
    int m_downloadTimeoutMs = 30000;
    quint64 m_fetches = 0;
};
