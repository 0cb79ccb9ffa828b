/*
 * Keeps an ellipse being placed on a panel as an unrotated rectangle plus a rotation about its
 * centre, and turns pointer input into moves, symmetric resizes and turns. press() maps the
 * pointer into the shape's unrotated frame and decides from the handle squares and the ellipse
 * equation what the following move() calls do; release() clears that choice. The handle squares
 * are rebuilt after each geometry change because hit tests read them. Slider steps scale about the
 * centre, and description() writes the result as JSON in fractions of the panel.
 */
#include "keellipseshape.h"

#include "keshapestyle.h"

#include <keboardformat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

void KeEllipseShape::init()
{
    const double w = m_panel.width();
    const double h = m_panel.height();
    // Everything follows the panel width: on an 800-pixel panel the handles are 10 pixels, the
    // circle 80 across, its corner 40 up and left of the middle.
    m_handleSize = int(w / 80);
    m_x = int(w * 0.5) - w / 20;
    m_y = int(h * 0.5) - w / 20;
    m_width = m_height = w / 10;
    m_angle = 0;
    m_scale = 1.0;
    m_lastFactor = 1;
    m_activeHandle = NoHandle;
    m_resizing = m_moving = false;
    updateHandles();
}

double KeEllipseShape::minimumSize() const
{
    // Twice the handle size, or 2 pixels when the panel is under 80 wide and the handle size
    // truncates to 0.
    return std::max(2.0, 2.0 * m_handleSize);
}

QRect KeEllipseShape::handle(int which) const
{
    // Handles are numbered from 1 so 0 can mean none, hence the index minus one; any other number
    // yields an empty rectangle.
    return which >= Top && which <= Right ? m_handles[which - 1] : QRect();
}

void KeEllipseShape::updateHandles()
{
    const int s = m_handleSize;
    const int h2 = s / 2;
    m_handles[Top - 1] = QRect(qRound(m_x + m_width / 2 - h2), qRound(m_y - h2), s, s);
    m_handles[Bottom - 1] = QRect(qRound(m_x + m_width / 2 - h2), qRound(m_y + m_height - h2), s, s);
    m_handles[Left - 1] = QRect(qRound(m_x - h2), qRound(m_y + m_height / 2 - h2), s, s);
    m_handles[Right - 1] = QRect(qRound(m_x + m_width - h2), qRound(m_y + m_height / 2 - h2), s, s);
}

QPointF KeEllipseShape::mapToShape(const QPointF &position) const
{
    // Turning back by the angle about the centre undoes the rotation, so the unrotated handle
    // squares and ellipse test can be compared with a screen point.
    const QPointF c = centre();
    QTransform back;
    back.translate(c.x(), c.y());
    back.rotate(-m_angle);
    back.translate(-c.x(), -c.y());
    return back.map(position);
}

QPointF KeEllipseShape::handleCentreOnScreen(int which) const
{
    const QPointF c = centre();
    QTransform on;
    on.translate(c.x(), c.y());
    on.rotate(m_angle);
    on.translate(-c.x(), -c.y());
    return on.map(QRectF(handle(which)).center());
}

int KeEllipseShape::handleAt(const QPoint &mapped) const
{
    // Tried in enum order, so where handles overlap on a very thin shape the earlier one wins.
    for (int which = Top; which <= Right; ++which) {
        if (m_handles[which - 1].contains(mapped))
            return which;
    }
    return NoHandle;
}

bool KeEllipseShape::contains(const QPointF &mapped) const
{
    // A flat shape has no inside, and the divisions below would be by zero.
    if (m_width <= 0 || m_height <= 0)
        return false;
    const QPointF c = centre();
    // Normalised distances: on a 100 by 50 shape, a point 30 right and 15 down of centre gives
    // 0.36 + 0.36 = 0.72, inside.
    const double dx = (mapped.x() - c.x()) / (m_width / 2);
    const double dy = (mapped.y() - c.y()) / (m_height / 2);
    return dx * dx + dy * dy <= 1;
}

void KeEllipseShape::press(const QPoint &pointer)
{
    m_lastPointer = pointer;
    m_lastHandlePointer = pointer;
    m_lastMapped = mapToShape(pointer).toPoint();
    m_activeHandle = handleAt(m_lastMapped);
    m_resizing = m_activeHandle != NoHandle;
    // A handle press resizes, a press inside moves, and elsewhere neither flag is set, so move()
    // turns the shape.
    m_moving = !m_resizing && contains(m_lastMapped);
}

void KeEllipseShape::resizeBy(const QPoint &delta)
{
    // Each handle moves its side and the opposite side the other way, so the
    // centre stays put. A side is never pushed past the minimum: a zero or
    // negative size would turn the shape inside out and leave no inside.
    const double shrinkableH = std::max(0.0, (m_height - minimumSize()) / 2);
    // Example: height 50, handle size 10, minimum 20: the top handle can come down at most 15,
    // leaving height 20.
    const double shrinkableW = std::max(0.0, (m_width - minimumSize()) / 2);
    switch (m_activeHandle) {
    case Top: {
        const double dy = std::min<double>(delta.y(), shrinkableH);
        m_y += dy;
        m_height -= 2 * dy;
        break;
    }
    case Bottom: {
        const double dy = std::max<double>(delta.y(), -shrinkableH);
        m_y -= dy;
        m_height += 2 * dy;
        break;
    }
    case Left: {
        const double dx = std::min<double>(delta.x(), shrinkableW);
        m_x += dx;
        m_width -= 2 * dx;
        break;
    }
    case Right: {
        const double dx = std::max<double>(delta.x(), -shrinkableW);
        m_x -= dx;
        m_width += 2 * dx;
        break;
    }
    default:
        break;
    }
}

bool KeEllipseShape::move(const QPoint &pointer)
{
    if (m_resizing) {
        const QPoint mapped = mapToShape(pointer).toPoint();
        // The resize uses the step in the unrotated frame, so a side moves along the shape's own
        // axis; the same drag also turns the shape by the change in the pointer's direction seen
        // from the centre.
        resizeBy(mapped - m_lastMapped);
        const QPointF c = centre();
        m_angle += KeShapeStyle::turn(
            KeShapeStyle::direction(c, m_lastHandlePointer) - KeShapeStyle::direction(c, pointer));
        m_lastHandlePointer = pointer;
        m_lastMapped = mapped;
    } else if (m_moving) {
        const QPoint d = pointer - m_lastPointer;
        // A step that would put the centre outside the panel is dropped whole, so the shape may
        // hang over an edge while its centre stays on the panel.
        const QPoint movedCentre = (centre() + d).toPoint();
        if (QRectF(QPointF(0, 0), m_panel).contains(movedCentre)) {
            m_x += d.x();
            m_y += d.y();
        }
    } else {
        // Pressed outside the shape and its handles: the shape turns with the pointer.
        const QPointF c = centre();
        m_angle += KeShapeStyle::turn(KeShapeStyle::direction(c, m_lastPointer) - KeShapeStyle::direction(c, pointer));
    }
    // Handles are rebuilt in every branch, and true is returned even when a move step was dropped.
    updateHandles();
    m_lastPointer = pointer;
    return true;
}

bool KeEllipseShape::release()
{
    m_activeHandle = NoHandle;
    m_resizing = m_moving = false;
    return true;
}

void KeEllipseShape::scaleAboutCentre(double factor)
{
    const QPointF c = centre();
    m_width *= factor;
    m_height *= factor;
    m_x = c.x() - m_width / 2;
    m_y = c.y() - m_height / 2;
}

bool KeEllipseShape::setAmplificationFactor(int factor)
{
    // Only the change since the last slider value counts: going from 1 to 11 scales by 1.10 and
    // adds 0.10 to the scale.
    const int d = factor - m_lastFactor;
    m_lastFactor = factor;
    if (d > 0 && m_scale < kMaxScale) {
        const double k = d / 100.0 + 1;
        scaleAboutCentre(k);
        m_scale += k - 1;
    } else if (d < 0 && m_scale > 1) {
        const double k = -d / 100.0 + 1;
        scaleAboutCentre(1 / k);
        m_scale -= k - 1;
    } else {
        // m_lastFactor was updated already, so a refused step still moves the baseline for the
        // next one.
        return false;
    }
    updateHandles();
    return true;
}

Qt::CursorShape KeEllipseShape::cursorAt(const QPoint &pointer) const
{
    const QPointF mapped = mapToShape(pointer);
    if (handleAt(mapped.toPoint()) != NoHandle)
        return Qt::PointingHandCursor;
    return contains(mapped) ? Qt::SizeAllCursor : Qt::ArrowCursor;
}

QString KeEllipseShape::description() const
{
    const double w = m_panel.width() > 0 ? m_panel.width() : 1;
    const double h = m_panel.height() > 0 ? m_panel.height() : 1;
    // The rectangle's corner and size as panel fractions, with the angle in degrees; QJsonObject
    // keeps its keys sorted, so this order is the output order.
    const QJsonObject o { { QStringLiteral("angle"), KeBoardFormat::fixed(m_angle) },
        { QStringLiteral("command"), QStringLiteral("ellipse") }, { QStringLiteral("domain"), QStringLiteral("draw") },
        { QStringLiteral("height"), KeBoardFormat::fixed(m_height / h) },
        { QStringLiteral("width"), KeBoardFormat::fixed(m_width / w) },
        { QStringLiteral("x"), KeBoardFormat::fixed(m_x / w) },
        { QStringLiteral("y"), KeBoardFormat::fixed(m_y / h) } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void KeEllipseShape::paint(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const QPointF c = centre();
    // Drawing about the origin after moving to the centre and turning puts the ellipse and its
    // handle circles in the shape's own frame.
    painter->translate(c);
    painter->rotate(m_angle);
    painter->setPen(KeShapeStyle::outline());
    painter->drawEllipse(QRectF(-m_width / 2, -m_height / 2, m_width, m_height));
    painter->setPen(KeShapeStyle::dashed());
    const double r = m_handleSize / 2.0;
    const QPointF midpoints[]
        = { QPointF(0, -m_height / 2), QPointF(0, m_height / 2), QPointF(-m_width / 2, 0), QPointF(m_width / 2, 0) };
    for (const QPointF &m : midpoints)
        painter->drawEllipse(QPointF(qRound(m.x()), qRound(m.y())), r, r);
    painter->restore();

    // Drawn after restore, so the guides through the dragged handle run level with the panel, not
    // with the shape.
    if (m_resizing && m_activeHandle != NoHandle) {
        painter->save();
        painter->setPen(KeShapeStyle::dashed());
        const QPointF at = handleCentreOnScreen(m_activeHandle);
        painter->drawLine(QLineF(0, at.y(), m_panel.width(), at.y()));
        painter->drawLine(QLineF(at.x(), 0, at.x(), m_panel.height()));
        painter->restore();
    }
}
