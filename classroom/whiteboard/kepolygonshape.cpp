/*
 * Keeps a polygon, or a line when it has two vertices, being placed on a panel as a list of
 * vertices with a square handle on each, and turns pointer input into vertex drags and whole-shape
 * moves. press() clamps the pointer to the panel and picks a handle or, inside the shape, a move;
 * move() applies the pointer step and keeps the handles on their vertices. Slider steps scale
 * about the vertex mean and refuse an enlargement that would leave the panel. While a vertex is
 * dragged, paint() draws axis guides plus the hint lines from hints(); description() writes the
 * vertices as JSON fractions of the panel.
 */
#include "kepolygonshape.h"

#include "keshapestyle.h"

#include <keboardformat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// One degree between vertices at the least: more vertices would fall on
// top of each other.
constexpr int kMaxVertices = 360;

QPointF mean(const QVector<QPointF> &points)
{
    QPointF sum;
    for (const QPointF &p : points)
        sum += p;
    // An empty list gives the origin rather than dividing by zero.
    return points.isEmpty() ? sum : sum / points.size();
}

// Two vertices in the same pixel column or row: the side is axis-aligned,
// which the guide lines show already.
bool shareAxis(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 0.5 || std::abs(a.y() - b.y()) < 0.5;
}

} // namespace

void KePolygonShape::init(int count)
{
    // Fewer than two vertices make no shape and become a triangle; two are kept as a line.
    if (count < 2)
        count = 3;
    count = std::min(count, kMaxVertices);
    const double w = m_panel.width();
    const double h = m_panel.height();
    m_handleSize = int(w / 80);
    const QPointF centre(int(w * 0.5), int(h * 0.5));
    const double radius = w / 20;
    const int step = 360 / count;
    m_vertices.clear();
    m_handles.clear();
    for (int i = 0; i < count; ++i) {
        // Odd counts put the first vertex straight up (y points down); even counts start half a
        // step before 360 so the top side lies flat. A square on an 800 by 600 panel has radius 40
        // about (400, 300), its first vertex near (428, 272).
        const double degrees = count % 2 ? 270.0 - i * step : 360.0 - step / 2.0 - i * step;
        const double theta = degrees * M_PI / 180.0;
        const QPointF v = centre + radius * QPointF(std::cos(theta), std::sin(theta));
        m_vertices << v;
        const int h2 = m_handleSize / 2;
        m_handles << QRect(int(v.x() - h2), int(v.y() - h2), m_handleSize, m_handleSize);
    }
    m_selected = 0;
    m_dragging = m_moving = false;
    m_scale = 1.0;
    m_lastFactor = 1;
}

QRect KePolygonShape::handleOn(const QPointF &vertex) const
{
    const int h2 = m_handleSize / 2;
    // Rounding puts the square's centre pixel on the vertex; drags and scaling rebuild handles
    // this way.
    return QRect(qRound(vertex.x()) - h2, qRound(vertex.y()) - h2, m_handleSize, m_handleSize);
}

void KePolygonShape::placeHandles()
{
    for (int i = 0; i < m_vertices.size(); ++i)
        m_handles[i] = handleOn(m_vertices.at(i));
}

QPoint KePolygonShape::clamped(const QPoint &pointer) const
{
    // Pointer steps are measured between points on the panel, so a drag past an edge stops
    // counting there.
    return QPoint(qBound(0, pointer.x(), int(m_panel.width())), qBound(0, pointer.y(), int(m_panel.height())));
}

int KePolygonShape::handleAt(const QPoint &position) const
{
    // Searched from the last handle back, so where handles overlap the later vertex is picked.
    for (int i = m_handles.size() - 1; i >= 0; --i) {
        if (m_handles.at(i).contains(position))
            return i;
    }
    return -1;
}

bool KePolygonShape::contains(const QPointF &position) const
{
    // A line has no area, so with two vertices the inside is a band of handle width along it.
    if (m_vertices.size() == 2) {
        // The band around the line, half a handle to either side.
        const QPointF a = m_vertices.at(0);
        const QPointF b = m_vertices.at(1);
        const QLineF line(a, b);
        if (line.length() <= 0)
            return false;
        // The side's perpendicular made unit length and scaled to half a handle: a horizontal line
        // with handle 10 gives offsets of 5 up and down.
        const QPointF normal = QPointF(-(b.y() - a.y()), b.x() - a.x()) / line.length() * (m_handleSize / 2);
        const QPolygonF band(QVector<QPointF> { a + normal, b + normal, b - normal, a - normal });
        return band.containsPoint(position, Qt::OddEvenFill);
    }
    // Odd-even fill: where a self-crossing outline overlaps itself, that area counts as outside.
    return QPolygonF(m_vertices).containsPoint(position, Qt::OddEvenFill);
}

void KePolygonShape::press(const QPoint &pointer)
{
    const QPoint p = clamped(pointer);
    m_lastPointer = p;
    const int at = handleAt(p);
    m_dragging = at >= 0;
    m_moving = false;
    // Over a handle the press drags that vertex; elsewhere it only moves the whole shape when
    // inside it, and a press outside leaves move() doing nothing.
    if (m_dragging)
        m_selected = at;
    else
        m_moving = contains(p);
}

bool KePolygonShape::move(const QPoint &pointer)
{
    const QPoint p = clamped(pointer);
    QPointF d = p - m_lastPointer;
    if (m_dragging && m_selected < m_vertices.size()) {
        m_vertices[m_selected] += d;
        m_handles[m_selected] = handleOn(m_vertices.at(m_selected));
    } else if (m_moving) {
        // The whole shape stays on the panel: a step that would take any
        // vertex over an edge is dropped along that axis.
        for (const QPointF &v : qAsConst(m_vertices)) {
            // Each axis is checked against every vertex: with a vertex at x = 2, a step of −5 in x
            // is dropped while the y part still applies.
            if ((d.y() < 0 && v.y() + d.y() < 0) || (d.y() > 0 && v.y() + d.y() > m_panel.height()))
                d.setY(0);
            if ((d.x() < 0 && v.x() + d.x() < 0) || (d.x() > 0 && v.x() + d.x() > m_panel.width()))
                d.setX(0);
        }
        for (QPointF &v : m_vertices)
            v += d;
        for (QRect &r : m_handles)
            r.translate(d.toPoint());
    }
    m_lastPointer = p;
    // True whatever happened, so the panel repaints on every move.
    return true;
}

bool KePolygonShape::release()
{
    m_dragging = m_moving = false;
    return true;
}

bool KePolygonShape::scaleAboutMean(double factor, bool mustFit)
{
    // The enlarged shape is shifted back so its vertex mean stays where it
    // was: whether it fits is a question about where the vertices end up,
    // not about where the plain enlargement would have put them.
    const QPointF before = mean(m_vertices);
    QVector<QPointF> scaled;
    scaled.reserve(m_vertices.size());
    for (const QPointF &v : qAsConst(m_vertices))
        scaled << v * factor;
    const QPointF shift = before - mean(scaled);
    const QRectF panel(QPointF(0, 0), m_panel);
    for (QPointF &v : scaled) {
        v += shift;
        // One vertex off the panel rejects the whole step; m_vertices is only replaced after every
        // vertex passed.
        if (mustFit && (v.x() < 0 || v.y() < 0 || v.x() > panel.width() || v.y() > panel.height()))
            return false;
    }
    m_vertices = scaled;
    placeHandles();
    return true;
}

bool KePolygonShape::setAmplificationFactor(int factor)
{
    // Measured from the previous slider value, which is updated even when the step is refused.
    const int d = factor - m_lastFactor;
    m_lastFactor = factor;
    if (d > 0) {
        if (m_scale >= kMaxScale)
            return false;
        // Example: slider 1 to 21 scales by 1.2 and adds 0.2 to the scale.
        const double k = d / 100.0 + 1;
        // A refused enlargement leaves the scale alone, so the next steps
        // back do not shrink the shape below the size it came in.
        if (!scaleAboutMean(k, true))
            return false;
        m_scale += k - 1;
        return true;
    }
    if (d < 0) {
        if (m_scale <= 1)
            return false;
        const double k = -d / 100.0 + 1;
        m_scale -= k - 1;
        // Shrinking stays about the mean, so it is not checked for fit.
        return scaleAboutMean(1 / k, false);
    }
    return false;
}

Qt::CursorShape KePolygonShape::cursorAt(const QPoint &pointer) const
{
    if (handleAt(pointer) >= 0)
        return Qt::PointingHandCursor;
    return contains(pointer) ? Qt::SizeAllCursor : Qt::ArrowCursor;
}

QString KePolygonShape::description() const
{
    // A zero-size panel would divide by zero; 1 leaves pixel values unchanged.
    const double w = m_panel.width() > 0 ? m_panel.width() : 1;
    const double h = m_panel.height() > 0 ? m_panel.height() : 1;
    QJsonArray trail;
    for (const QPointF &v : m_vertices)
        trail.append(QJsonObject { { QStringLiteral("x"), KeBoardFormat::fixed(v.x() / w) },
            { QStringLiteral("y"), KeBoardFormat::fixed(v.y() / h) } });
    // With more than two vertices the first point is repeated at the end, closing the outline; a
    // line stays open.
    if (m_vertices.size() > 2)
        trail.append(trail.first());
    const QJsonObject o { { QStringLiteral("command"), QStringLiteral("polygon") },
        { QStringLiteral("domain"), QStringLiteral("draw") }, { QStringLiteral("trail"), trail } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool KePolygonShape::hint(const QPointF &through, const QPointF &direction, QLineF *line) const
{
    const double length = std::hypot(direction.x(), direction.y());
    // A horizontal line cannot run from the top edge to the bottom edge.
    if (length <= 0 || std::abs(direction.y()) < 1e-9 * length)
        return false;
    const QPointF p = m_vertices.at(m_selected);
    const QPointF r = p - through;
    // Cross product over length gives the selected vertex's distance from the line; the hint shows
    // only within an eightieth of the panel width, 10 pixels on an 800-wide panel.
    const double distance = std::abs(direction.x() * r.y() - direction.y() * r.x()) / length;
    if (distance > m_panel.width() / 80)
        return false;
    // The line's x at a given y, dividing by direction.y, which is why near-horizontal directions
    // were refused above.
    const auto xAt = [&](double y) {
        return through.x() + (y - through.y()) * direction.x() / direction.y();
    };
    *line = QLineF(xAt(0), 0, xAt(m_panel.height()), m_panel.height());
    return true;
}

QVector<QLineF> KePolygonShape::hints() const
{
    QVector<QLineF> lines;
    const int n = m_vertices.size();
    // Hints exist only while a vertex is dragged.
    if (!m_dragging || m_selected >= n)
        return lines;
    QLineF line;
    if (n == 3) {
        // The perpendicular bisector of the opposite side: an isosceles triangle.
        const QPointF a = m_vertices.at((m_selected + 1) % 3);
        const QPointF b = m_vertices.at((m_selected + 2) % 3);
        const QPointF ab = b - a;
        // The direction is ab turned by a right angle, through the midpoint of ab.
        if (hint((a + b) / 2, QPointF(-ab.y(), ab.x()), &line))
            lines << line;
    } else if (n == 4) {
        // Where the vertex makes a parallelogram with the other three.
        const QPointF a = m_vertices.at((m_selected + 3) % 4);
        const QPointF b = m_vertices.at((m_selected + 1) % 4);
        const QPointF o = m_vertices.at((m_selected + 2) % 4);
        if (!shareAxis(o, a) && hint(b, a - o, &line))
            lines << line;
        if (!shareAxis(o, b) && hint(a, b - o, &line))
            lines << line;
    }
    return lines;
}

void KePolygonShape::paint(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(KeShapeStyle::outline());
    // A line is drawn open; more vertices are drawn as a closed outline.
    if (m_vertices.size() == 2)
        painter->drawLine(QLineF(m_vertices.at(0), m_vertices.at(1)));
    else
        painter->drawPolygon(QPolygonF(m_vertices));
    painter->setPen(KeShapeStyle::dashed());
    for (const QRect &r : m_handles)
        painter->drawEllipse(QRectF(r));
    // Axis guides through the dragged vertex span the whole panel, followed by the hint lines.
    if (m_dragging && m_selected < m_vertices.size()) {
        const QPointF v = m_vertices.at(m_selected);
        painter->drawLine(QLineF(0, v.y(), m_panel.width(), v.y()));
        painter->drawLine(QLineF(v.x(), 0, v.x(), m_panel.height()));
        for (const QLineF &l : hints())
            painter->drawLine(l);
    }
    painter->restore();
}
