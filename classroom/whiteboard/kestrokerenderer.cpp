#include "kestrokerenderer.h"

#include <QPainter>
#include <QPolygonF>
#include <QVector>

namespace {

// Pixels between the smoothed samples a stroke is drawn through.
constexpr double kMinSampleDistance = 1.0;

QPen shapePen(const QColor &color, double pixels)
{
    return QPen(color, pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The curve through the samples, each mapped to pixels by toPixels.
template<class ToPixels>
void polyline(
    QImage *picture, const QList<QPointF> &curve, ToPixels toPixels, const QColor &color, double pixels, bool erase)
{
    // Samples closer than a pixel to the last one kept change nothing on
    // screen but cost the stroker a round join each.
    QVector<QPointF> onScreen;
    onScreen.reserve(curve.size());
    for (int i = 0; i < curve.size(); ++i) {
        const QPointF p = toPixels(curve.at(i));
        const bool last = i + 1 == curve.size();
        if (!onScreen.isEmpty() && !last) {
            const QPointF d = p - onScreen.last();
            if (d.x() * d.x() + d.y() * d.y() < kMinSampleDistance * kMinSampleDistance)
                continue;
        }
        onScreen << p;
    }
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (erase)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(shapePen(color, pixels));
    painter.drawPolyline(onScreen.constData(), onScreen.size());
}

} // namespace

void KeStrokeRenderer::drawCurve(QImage *picture, const QList<QPointF> &curve, const QColor &color, double pixels,
    bool erase, const KeBoardMapping &mapping)
{
    if (!picture || picture->isNull() || curve.isEmpty())
        return;
    const double w = mapping.width;
    const double h = mapping.height;
    polyline(
        picture, curve, [w, h](const QPointF &p) { return QPointF(p.x() * w, p.y() * h); }, color, pixels, erase);
}

void KeStrokeRenderer::draw(QImage *picture, const KeStroke &stroke, const KeBoardMapping &mapping)
{
    if (!picture || picture->isNull())
        return;
    switch (stroke.kind) {
    case KeStroke::Trail: {
        if (stroke.smoothed.isEmpty())
            return;
        polyline(
            picture, stroke.smoothed, [&mapping](const QPointF &p) { return mapping.toPixels(p); }, stroke.color,
            mapping.penPixels(stroke.width), stroke.erase);
        break;
    }
    case KeStroke::Polygon: {
        QPolygonF polygon;
        for (const QPointF &p : stroke.points)
            polygon << mapping.toPixels(p);
        QPainter painter(picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(shapePen(stroke.color, mapping.penPixels(kShapeWidth)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(polygon);
        break;
    }
    case KeStroke::Ellipse: {
        const double w = stroke.rect.width() * mapping.width;
        const double h = stroke.rect.height() * mapping.height;
        const QPointF corner = mapping.toPixels(stroke.rect.topLeft());
        QPainter painter(picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(shapePen(stroke.color, mapping.penPixels(kShapeWidth)));
        painter.setBrush(Qt::NoBrush);
        // Rotated about the rectangle's centre, clockwise on screen.
        painter.translate(corner.x() + w / 2, corner.y() + h / 2);
        painter.rotate(stroke.angle);
        painter.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
        break;
    }
    case KeStroke::None:
        break;
    }
}
