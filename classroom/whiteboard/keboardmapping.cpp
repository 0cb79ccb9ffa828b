/*
 * Converts stored content coordinates into visible fractions and board pixels: y is stretched by
 * the mapped height over the board height, then the scroll is subtracted.
 */
#include "keboardmapping.h"

#include <keboardformat.h>

#include <algorithm>

double KeBoardMapping::mappedHeight() const
{
    return std::max(contentHeight, height);
}

double KeBoardMapping::toVisibleY(double content) const
{
    if (height <= 0)
        return content;
    // Example: content 1000, board 500, offset 0.5: content y 0.4 becomes 0.8 − 0.5 = 0.3.
    return content * mappedHeight() / height - offsetY;
}

double KeBoardMapping::toContentY(double visible) const
{
    const double content = mappedHeight();
    if (content <= 0)
        return visible;
    return KeBoardFormat::contentY(height, content, offsetY, visible);
}

QPointF KeBoardMapping::toPixels(const QPointF &content) const
{
    return QPointF(content.x() * width, toVisibleY(content.y()) * height);
}

KeBoardMapping KeBoardMapping::unscrolled() const
{
    KeBoardMapping out = *this;
    out.offsetY = 0;
    out.contentHeight = 0;
    return out;
}
