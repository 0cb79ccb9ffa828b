#include "polygonpanel.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

PolygonPanel::PolygonPanel(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

QString PolygonPanel::doneBtnClicked() const
{
    return m_shape.description();
}

void PolygonPanel::setInitWindowType(int types)
{
    m_shape.setPanelSize(size());
    m_shape.init(types);
    update();
}

void PolygonPanel::setAmplificationFactor(int factors)
{
    if (m_shape.setAmplificationFactor(factors))
        update();
}

void PolygonPanel::closePanel()
{ }

void PolygonPanel::paint(QPainter *painter)
{
    m_shape.paint(painter);
}

void PolygonPanel::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    m_shape.setPanelSize(newGeometry.size());
}

void PolygonPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_shape.press(event->localPos().toPoint());
}

void PolygonPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pointer = event->localPos().toPoint();
    if (m_shape.move(pointer))
        update();
    setCursor(m_shape.cursorAt(pointer));
}

void PolygonPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_shape.release())
        update();
}

void PolygonPanel::hoverMoveEvent(QHoverEvent *event)
{
    setCursor(m_shape.cursorAt(event->posF().toPoint()));
}

void PolygonPanel::wheelEvent(QWheelEvent *event)
{
    emit sigAmplificationFactor(KePolygonShape::wheelStep(event->angleDelta().y()));
}
