#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// One stored drawing command of a page, read once: a "trail", "polygon" or
// "ellipse" with its geometry in the stored system (x: board width, y:
// content height). A trail keeps the points it was received with apart from
// the smoothed curve that is drawn through them.
struct KeStroke
{
    enum Kind { None, Trail, Polygon, Ellipse };
    // Points read from one stroke and the reach of any coordinate (in board
    // fractions): generous for drawing, small enough for the painter.
    static constexpr int kMaxPoints = 20000;
    static constexpr double kCoordinateLimit = 64.0;

    Kind kind = None;
    QColor color = Qt::black;
    QVector<QPointF> points; // as received; polygon vertices
    QVector<QPointF> smoothed; // trail: the curve drawn, derived from points
    double width = 0; // trail: pen width, fraction of the reference height
    bool erase = false; // trail: anything but a pencil, a missing type included
    QRectF rect; // ellipse, before rotation
    double angle = 0; // ellipse: degrees, clockwise on screen

    // Kind None for anything that draws nothing (other commands, bad JSON).
    static KeStroke parse(const QString &command);

    // Quadratic B-spline through every run of three points, eleven samples a
    // run; fewer than three points make a dot at the first one.
    static QVector<QPointF> smooth(const QVector<QPointF> &points);
};
