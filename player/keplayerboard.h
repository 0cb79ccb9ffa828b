#pragma once

#include <messagemodel.h>

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

class KePlayerController;

// The strokes of the player's current page, painted over the courseware
// picture that the window shows beneath. A page that only grew since the
// last paint gets its new strokes drawn on; any other change redraws it.
class KePlayerBoard : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(KePlayerController *player READ player WRITE setPlayer NOTIFY playerChanged)
public:
    explicit KePlayerBoard(QQuickItem *parent = nullptr);

    KePlayerController *player() const;
    void setPlayer(KePlayerController *player);

    void paint(QPainter *painter) override;

    // Draws messages [from, end) of the page onto a picture of the board's size.
    static void drawMessages(QImage *picture, const MessageModel &page, int from);
    static QImage render(const MessageModel &page, const QSize &size);

signals:
    void playerChanged();

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void showPage();

    QPointer<KePlayerController> m_player;
    MessageModel m_shown;
    QImage m_picture;
};
