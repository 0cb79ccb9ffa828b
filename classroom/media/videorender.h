#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>

#include <functional>

class OperationChannel;

// One user's video tile: draws the frames of the user whose id is imageId,
// filling the tile (the overflow cut off equally on both sides). When that
// user's frames stop for longer than the silence time, the tile shows the
// placeholder picture until they come back.
class VideoRender : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString imageId READ imageId WRITE setImageId NOTIFY imageIdChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(bool placeholderShown READ placeholderShown NOTIFY placeholderShownChanged)
public:
    static constexpr int kSilenceMs = 500;

    explicit VideoRender(QQuickItem *parent = nullptr);
    // source: where the frames come from (none: the caller feeds the slot).
    VideoRender(OperationChannel *source, QQuickItem *parent);

    QString imageId() const { return m_imageId < 0 ? QString() : QString::number(m_imageId); }
    void setImageId(const QString &id);
    int frameCount() const { return m_frames; }
    bool placeholderShown() const { return m_placeholder; }
    // The picture the tile holds, already fitted to it.
    QImage currentImage() const { return m_image; }

    // The clock of the silence check, in ms (tests move it themselves).
    static void setClock(std::function<qint64()> clock);

    void paint(QPainter *painter) override;

public slots:
    void onRenderVideoFrameImage(uint uid, QImage image, int rotation);
    // Switches to the placeholder when the user has been silent too long.
    void checkSilence();

signals:
    void imageIdChanged();
    void frameCountChanged();
    void placeholderShownChanged();

private:
    void show(const QImage &image, int rotation);

    qint64 m_imageId = -1;
    QImage m_image;
    int m_frames = 0;
    qint64 m_lastFrame = 0;
    bool m_placeholder = false;
    QTimer m_silence;
};
