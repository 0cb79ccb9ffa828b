/*
 * Keeps the player's current page as strokes drawn on a cached image, and paint only scales that
 * image onto the item. showPage compares the page with the last one drawn (m_shown). If the image
 * is the same size and the page has the same background, the same page index and the old last
 * message still in place, only the new messages are drawn on. Anything else renders the page from
 * scratch. setPlayer and size changes drop the cached image, so the next showPage renders in full.
 */
#include "keplayerboard.h"

#include "keplayercontroller.h"

#include <keboardmapping.h>
#include <kestroke.h>
#include <kestrokerenderer.h>

#include <QPainter>

KePlayerBoard::KePlayerBoard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

KePlayerController *KePlayerBoard::player() const
{
    return m_player;
}

void KePlayerBoard::setPlayer(KePlayerController *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        connect(m_player, &KePlayerController::pageChanged, this, &KePlayerBoard::showPage);
    // Forgetting the drawn page and image makes showPage render the new player's page in full
    // rather than draw onto another player's strokes.
    m_shown = MessageModel();
    m_picture = QImage();
    showPage();
    emit playerChanged();
}

void KePlayerBoard::drawMessages(QImage *picture, const MessageModel &page, int from)
{
    KeBoardMapping mapping;
    mapping.width = picture->width();
    mapping.height = picture->height();
    mapping.referenceHeight = picture->height();
    // A page height below 1 counts as 1. For example, page.height 2.5 on a 400-pixel picture gives
    // a content height of 1000, with the reference height staying 400.
    mapping.contentHeight = picture->height() * std::max(1.0, page.height);
    for (int i = std::max(0, from); i < page.messages.size(); ++i)
        KeStrokeRenderer::draw(picture, KeStroke::parse(page.messages.at(i).command), mapping);
}

QImage KePlayerBoard::render(const MessageModel &page, const QSize &size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    drawMessages(&picture, page, 0);
    return picture;
}

void KePlayerBoard::showPage()
{
    const QSize size = QSizeF(width(), height()).toSize();
    // Nothing is drawn until the item has a non-empty size; geometryChanged calls showPage again
    // once it has one.
    if (!m_player || size.isEmpty())
        return;
    const MessageModel page = m_player->currentPage();
    const int had = m_shown.messages.size();
    // Example: 5 messages were drawn and the page now has 7, with message 4 unchanged, so only
    // messages 5 and 6 are drawn on. A changed message 4 or fewer messages renders everything
    // again.
    const bool grew = !m_picture.isNull() && m_picture.size() == size && page.bgimg == m_shown.bgimg
        && page.currentPage == m_shown.currentPage && page.messages.size() >= had
        && (had == 0 || page.messages.at(had - 1) == m_shown.messages.last());
    if (grew) {
        if (page.messages.size() == had)
            return;
        drawMessages(&m_picture, page, had);
    } else {
        m_picture = render(page, size);
    }
    m_shown = page;
    update();
}

void KePlayerBoard::paint(QPainter *painter)
{
    if (!m_picture.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

void KePlayerBoard::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_picture = QImage();
        showPage();
    }
}
