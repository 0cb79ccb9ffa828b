/*
 * Builds the shared pens from one colour and measures pointer angles.
 */
#include "keshapestyle.h"

#include <QColor>

#include <cmath>

namespace {
const QColor kShapeColor(0, 174, 255);
}

QPen KeShapeStyle::outline()
{
    return QPen(kShapeColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen KeShapeStyle::dashed()
{
    return QPen(kShapeColor, 1, Qt::DashLine);
}

double KeShapeStyle::direction(const QPointF &from, const QPointF &to)
{
    // Negating the y step flips screen y: 10 right and 10 down gives −45°.
    return std::atan2(-(to.y() - from.y()), to.x() - from.x()) * 180.0 / M_PI;
}

double KeShapeStyle::turn(double degrees)
{
    // 270 becomes −90; −180 becomes 180.
    while (degrees > 180)
        degrees -= 360;
    while (degrees <= -180)
        degrees += 360;
    return degrees;
}
