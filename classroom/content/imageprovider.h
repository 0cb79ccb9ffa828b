#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>

#include <memory>

// The long image viewport's window picture for the board page
// ("image://offsetImage/<anything>"): every request gets the current window,
// whatever id or size it asks for. Requests may come from the engine's
// loader thread, hence the lock. Copies share one picture, so the viewport
// keeps its own while the engine owns (and deletes) the one it was given.
class ImageProvider : public QQuickImageProvider
{
public:
    ImageProvider();
    ImageProvider(const ImageProvider &other);

    void setImage(const QImage &image);
    QImage image() const;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    struct Shared
    {
        QMutex lock;
        QImage image;
    };
    std::shared_ptr<Shared> m_shared;
};
