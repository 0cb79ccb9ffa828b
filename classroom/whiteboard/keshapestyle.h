#pragma once

#include <QPen>
#include <QPointF>

// What the two shape panels share: their pens and the pointer's direction
// about a shape's centre.
class KeShapeStyle
{
public:
    // The shape's outline: solid, 2 pixels, round ends.
    static QPen outline();
    // Handles, guide lines and hints: dashed, 1 pixel.
    static QPen dashed();
    // The direction from `from` to `to` in degrees, counter-clockwise on
    // screen (y grows downwards).
    static double direction(const QPointF &from, const QPointF &to);
    // An angle step folded into (−180, 180], so a turn across the left side
    // of the centre is a small step and not a whole turn.
    static double turn(double degrees);
};
