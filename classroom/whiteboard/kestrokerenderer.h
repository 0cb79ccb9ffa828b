#pragma once

#include "keboardmapping.h"
#include "kestroke.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>

// Paints strokes into the board's picture through a board mapping. Painting
// only: what a stroke is comes parsed (KeStroke), where it lands comes from
// the mapping, and the caller holds the picture lock.
class KeStrokeRenderer
{
public:
    // Shapes are outlined with the thinnest pen of the tool bar.
    static constexpr double kShapeWidth = 0.000977;

    static void draw(QImage *picture, const KeStroke &stroke, const KeBoardMapping &mapping);

    // A curve already smoothed, in visible fractions of the board (the live
    // piece of a stroke being drawn), with a pen of `pixels`.
    static void drawCurve(QImage *picture, const QList<QPointF> &curve, const QColor &color, double pixels, bool erase,
        const KeBoardMapping &mapping);
};
