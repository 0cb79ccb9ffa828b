#include "kestrokerenderer.h"

#include <QPainter>
#include <QPolygonF>

#include <QtMath>

#include <cmath>

namespace {

// Pixels between the smoothed samples a live piece is drawn through.
constexpr double kMinSampleDistance = 1.0;

QPen shapePen(const QColor &color, double pixels)
{
    return QPen(color, pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Where a line never turns by more than this, a mitred corner reaches at
// most a twelfth of the pen's half width past a round one: a smoothed stroke
// without sharp turns is drawn with mitred joins, which the stroker makes far
// more cheaply (it rounds every join, however slight the turn).
const double kMitreTurnCos = std::cos(45.0 * M_PI / 180.0);

Qt::PenJoinStyle joinFor(const QVector<QPointF> &line)
{
    for (int i = 2; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1) - line.at(i - 2);
        const QPointF b = line.at(i) - line.at(i - 1);
        const double la = a.x() * a.x() + a.y() * a.y();
        const double lb = b.x() * b.x() + b.y() * b.y();
        const double dot = a.x() * b.x() + a.y() * b.y();
        if (la > 0 && lb > 0 && dot < kMitreTurnCos * std::sqrt(la * lb))
            return Qt::RoundJoin;
    }
    return Qt::MiterJoin;
}

void strokePolyline(QPainter *painter, const QVector<QPointF> &line, const QColor &color, double pixels, bool erase)
{
    if (line.isEmpty())
        return;
    if (erase)
        painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->setPen(QPen(color, pixels, Qt::SolidLine, Qt::RoundCap, joinFor(line)));
    painter->drawPolyline(line.constData(), line.size());
    if (erase)
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = 0;
    if (length2 > 0)
        t = std::max(0.0, std::min(1.0, ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length2));
    const QPointF d = p - (a + t * ab);
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

// Appends vertices, dropping those the line would pass within the merge
// tolerance of anyway: a straight stretch of a curve costs the stroker one
// segment, not one per sample.
class PolylineBuilder
{
public:
    explicit PolylineBuilder(QVector<QPointF> *out)
        : m_out(out)
    { }

    void add(const QPointF &v)
    {
        const int n = m_out->size();
        if (n >= 2 && m_dropped.size() < kMaxDropped) {
            const QPointF anchor = m_out->at(n - 2);
            const QPointF last = m_out->at(n - 1);
            bool straight = distanceToSegment(last, anchor, v) <= KeStrokeRenderer::kMergeTolerance;
            for (int i = 0; straight && i < m_dropped.size(); ++i)
                straight = distanceToSegment(m_dropped.at(i), anchor, v) <= KeStrokeRenderer::kMergeTolerance;
            if (straight) {
                m_dropped.append(last);
                (*m_out)[n - 1] = v;
                return;
            }
        }
        m_dropped.clear();
        m_out->append(v);
    }

private:
    // Bounds the checks on a long straight line.
    static constexpr int kMaxDropped = 16;
    QVector<QPointF> *m_out;
    QVector<QPointF> m_dropped; // vertices replaced since the anchor
};

} // namespace

QVector<QPointF> KeStrokeRenderer::screenCurve(
    const QVector<QPointF> &points, const std::function<QPointF(const QPointF &)> &toPixels)
{
    QVector<QPointF> out;
    if (points.isEmpty())
        return out;
    if (points.size() < 3) {
        // A dot: a line from the point to a hair beside it, made round by the cap.
        out << toPixels(points.first()) << toPixels(points.first() + QPointF(0.000001, 0.000001));
        return out;
    }
    out.reserve(points.size() + 8);
    PolylineBuilder line(&out);
    QPointF p0 = toPixels(points.at(0));
    QPointF p1 = toPixels(points.at(1));
    for (int i = 2; i < points.size(); ++i) {
        const QPointF p2 = toPixels(points.at(i));
        // A run strays at most |P0 - 2 P1 + P2| / 8 from its chord, and a
        // polyline of n equal steps in t a factor n² less.
        const QPointF bend = p0 - 2 * p1 + p2;
        const double stray = std::sqrt(bend.x() * bend.x() + bend.y() * bend.y()) / 8;
        const int steps
            = stray > kStepTolerance ? std::min(kMaxSteps, int(std::ceil(std::sqrt(stray / kStepTolerance)))) : 1;
        for (int j = out.isEmpty() ? 0 : 1; j <= steps; ++j) {
            const double t = double(j) / steps;
            line.add(p0 * ((1 - t) * (1 - t) / 2) + p1 * (0.5 + t - t * t) + p2 * (t * t / 2));
        }
        p0 = p1;
        p1 = p2;
    }
    return out;
}

void KeStrokeRenderer::drawTrail(QPainter *painter, const QVector<QPointF> &points, const QColor &color, double pixels,
    bool erase, const std::function<QPointF(const QPointF &)> &toPixels)
{
    strokePolyline(painter, screenCurve(points, toPixels), color, pixels, erase);
}

void KeStrokeRenderer::drawCurve(QImage *picture, const QVector<QPointF> &curve, const QColor &color, double pixels,
    bool erase, const KeBoardMapping &mapping)
{
    if (!picture || picture->isNull() || curve.isEmpty())
        return;
    // Samples closer than a pixel to the last one kept change nothing on
    // screen but cost the stroker a round join each.
    QVector<QPointF> onScreen;
    onScreen.reserve(curve.size());
    for (int i = 0; i < curve.size(); ++i) {
        const QPointF p(curve.at(i).x() * mapping.width, curve.at(i).y() * mapping.height);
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
    strokePolyline(&painter, onScreen, color, pixels, erase);
}

void KeStrokeRenderer::draw(QImage *picture, const KeStroke &stroke, const KeBoardMapping &mapping)
{
    if (!picture || picture->isNull() || stroke.kind == KeStroke::None)
        return;
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(&painter, stroke, mapping);
}

void KeStrokeRenderer::draw(QPainter *painter, const KeStroke &stroke, const KeBoardMapping &mapping)
{
    switch (stroke.kind) {
    case KeStroke::Trail:
        drawTrail(painter, stroke.points, stroke.color, mapping.penPixels(stroke.width), stroke.erase,
            [&mapping](const QPointF &p) { return mapping.toPixels(p); });
        break;
    case KeStroke::Polygon: {
        if (stroke.points.isEmpty())
            return;
        QPolygonF polygon;
        polygon.reserve(stroke.points.size());
        for (const QPointF &p : stroke.points)
            polygon << mapping.toPixels(p);
        painter->setPen(shapePen(stroke.color, mapping.penPixels(kShapeWidth)));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(polygon);
        break;
    }
    case KeStroke::Ellipse: {
        const double w = stroke.rect.width() * mapping.width;
        const double h = stroke.rect.height() * mapping.height;
        const QPointF corner = mapping.toPixels(stroke.rect.topLeft());
        painter->save();
        painter->setPen(shapePen(stroke.color, mapping.penPixels(kShapeWidth)));
        painter->setBrush(Qt::NoBrush);
        // Rotated about the rectangle's centre, clockwise on screen.
        painter->translate(corner.x() + w / 2, corner.y() + h / 2);
        painter->rotate(stroke.angle);
        painter->drawEllipse(QRectF(-w / 2, -h / 2, w, h));
        painter->restore();
        break;
    }
    case KeStroke::None:
        break;
    }
}
