#include "ellipsepanel.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

EllipsePanel::EllipsePanel(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

QString EllipsePanel::doneBtnClicked() const
{
    return m_shape.description();
}

void EllipsePanel::setInitWindowType()
{
    m_shape.setPanelSize(size());
    m_shape.init();
    update();
}

void EllipsePanel::setAmplificationFactor(int factors)
{
    if (m_shape.setAmplificationFactor(factors))
        update();
}

void EllipsePanel::closePanel()
{ }

void EllipsePanel::paint(QPainter *painter)
{
    m_shape.paint(painter);
}

void EllipsePanel::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    m_shape.setPanelSize(newGeometry.size());
}

void EllipsePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_shape.press(event->localPos().toPoint());
}

void EllipsePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pointer = event->localPos().toPoint();
    if (m_shape.move(pointer))
        update();
    setCursor(m_shape.cursorAt(pointer));
}

void EllipsePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_shape.release())
        update();
}

void EllipsePanel::hoverMoveEvent(QHoverEvent *event)
{
    setCursor(m_shape.cursorAt(event->posF().toPoint()));
}

void EllipsePanel::wheelEvent(QWheelEvent *event)
{
    emit sigAmplificationFactor(KeEllipseShape::wheelStep(event->angleDelta().y()));
}
