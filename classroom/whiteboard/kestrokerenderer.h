#pragma once

#include "keboardmapping.h"
#include "kestroke.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVector>

#include <functional>

class QPainter;

// Paints strokes into the board's picture through a board mapping. Painting
// only: what a stroke is comes parsed (KeStroke), where it lands comes from
// the mapping, and the caller holds the picture lock.
class KeStrokeRenderer
{
public:
    // Shapes are outlined with the thinnest pen of the tool bar.
    static constexpr double kShapeWidth = 0.000977;
    // How far (pixels) the drawn polyline may stray from the smoothed curve:
    // a run is cut into steps that stay within kStepTolerance of it, and a
    // vertex is left out where the line passes within kMergeTolerance of it.
    static constexpr double kStepTolerance = 0.2;
    static constexpr double kMergeTolerance = 0.2;
    static constexpr double kTolerance = kStepTolerance + kMergeTolerance;
    // Steps of one run at most: its eleven samples.
    static constexpr int kMaxSteps = 10;

    static void draw(QImage *picture, const KeStroke &stroke, const KeBoardMapping &mapping);
    // The same on a painter already open on the picture (antialiased), so a
    // whole page is drawn with one painter.
    static void draw(QPainter *painter, const KeStroke &stroke, const KeBoardMapping &mapping);

    // A curve already smoothed, in visible fractions of the board (the live
    // piece of a stroke being drawn), with a pen of `pixels`.
    static void drawCurve(QImage *picture, const QVector<QPointF> &curve, const QColor &color, double pixels,
        bool erase, const KeBoardMapping &mapping);

    // The smoothed curve through a stroke's points as a polyline in pixels,
    // with as few vertices as keep it within kTolerance of the curve; fewer
    // than three points are a dot.
    static QVector<QPointF> screenCurve(
        const QVector<QPointF> &points, const std::function<QPointF(const QPointF &)> &toPixels);

    // One trail (points in the stored system) with an explicit pen.
    static void drawTrail(QPainter *painter, const QVector<QPointF> &points, const QColor &color, double pixels,
        bool erase, const std::function<QPointF(const QPointF &)> &toPixels);
};
