#pragma once

#include <QList>
#include <QPointF>
#include <QString>

// The text formats of the drawing commands. Geometry is in fractions of the
// board width (x) and of the content height (y); numbers are JSON strings.
class KeBoardFormat
{
public:
    // 'f' with 6 decimals: every coordinate and most sizes.
    static QString fixed(double value);
    // 'g' with 6 significant digits: the stroke width of a trail.
    static QString strokeWidth(double value);
    // "0", "1" or "2" for the tool bar's three pen widths, "" for any other.
    static QString widthType(double width);
    // 6 lowercase hex digits without "#", from an 0xRRGGBB value.
    static QString color(unsigned rgb);

    // y of a point at visible height v (board heights) on a page scrolled by
    // s board heights, as a fraction of the content height.
    static double contentY(double boardHeight, double contentHeight, double scroll, double visible);

    // Compact JSON with members in alphabetical order, as the recorded boards hold them.
    static QString trail(const QList<QPointF> &points, double width, unsigned rgb, bool eraser);
    static QString polygon(const QList<QPointF> &points, unsigned rgb);
    static QString ellipse(double rectX, double rectY, double rectWidth, double rectHeight, double angle, unsigned rgb);
};
