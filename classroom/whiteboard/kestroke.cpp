#include "kestroke.h"

#include <kejsonfield.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Geometry is in fractions of the board; a peer's value far outside it
// would only make the painter work (or overflow its fixed-point rasteriser).
double coordinate(const QJsonObject &o, const char *key)
{
    return qBound(-KeStroke::kCoordinateLimit, KeJsonField::number(o, key), KeStroke::kCoordinateLimit);
}

QList<QPointF> pointsOf(const QJsonValue &trail)
{
    QList<QPointF> points;
    const QJsonArray array = trail.toArray();
    const int count = qMin(array.size(), KeStroke::kMaxPoints);
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject p = array.at(i).toObject();
        points << QPointF(coordinate(p, "x"), coordinate(p, "y"));
    }
    return points;
}

} // namespace

QList<QPointF> KeStroke::smooth(const QList<QPointF> &points)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    if (points.size() < 3) {
        out << points.first() << points.first() + QPointF(0.000001, 0.000001);
        return out;
    }
    out.reserve((points.size() - 2) * 11);
    for (int i = 0; i + 2 < points.size(); ++i) {
        const QPointF &p0 = points.at(i);
        const QPointF &p1 = points.at(i + 1);
        const QPointF &p2 = points.at(i + 2);
        for (int k = 0; k <= 10; ++k) {
            const double t = k / 10.0;
            const double w0 = (1 - t) * (1 - t) / 2;
            const double w1 = (-2 * t * t + 2 * t + 1) / 2;
            const double w2 = t * t / 2;
            out << p0 * w0 + p1 * w1 + p2 * w2;
        }
    }
    return out;
}

KeStroke KeStroke::parse(const QString &command)
{
    KeStroke stroke;
    const QJsonObject object = QJsonDocument::fromJson(command.toUtf8()).object();
    const QString kind = KeJsonField::text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    const QColor color(QLatin1Char('#') + KeJsonField::text(content, "color"));
    if (color.isValid())
        stroke.color = color;

    if (kind == QLatin1String("trail")) {
        stroke.kind = Trail;
        stroke.points = pointsOf(content.value(QLatin1String("trail")));
        // The curve is smoothed in the stored system: the mapping to the
        // screen is affine, so it commutes with the spline.
        stroke.smoothed = smooth(stroke.points);
        stroke.width = qBound(0.0, KeJsonField::number(content, "width"), 1.0);
        stroke.erase = KeJsonField::text(content, "type") != QLatin1String("pencil");
    } else if (kind == QLatin1String("polygon")) {
        stroke.kind = Polygon;
        stroke.points = pointsOf(content.value(QLatin1String("trail")));
    } else if (kind == QLatin1String("ellipse")) {
        stroke.kind = Ellipse;
        stroke.rect = QRectF(coordinate(content, "rectX"), coordinate(content, "rectY"),
            coordinate(content, "rectWidth"), coordinate(content, "rectHeight"));
        stroke.angle = std::fmod(KeJsonField::number(content, "angle"), 360.0);
    }
    return stroke;
}
