#pragma once

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QWheelEvent>

// What the two shape panels share: a painted item that hands the left
// button's drags, the hover position and its size to its shape (a
// KeEllipseShape or a KePolygonShape) and repaints when the shape changed.
// The panels themselves declare the UI's methods and signals.
template<class Shape> class KeShapePanelItem : public QQuickPaintedItem
{
public:
    explicit KeShapePanelItem(QQuickItem *parent)
        : QQuickPaintedItem(parent)
    {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
        setAntialiasing(true);
    }

    const Shape &shape() const { return m_shape; }
    void paint(QPainter *painter) override { m_shape.paint(painter); }

protected:
    // A wheel turn, as a step of the zoom slider.
    virtual void wheelStepped(int factors) = 0;

    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override
    {
        QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
        m_shape.setPanelSize(newGeometry.size());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_shape.press(event->localPos().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPoint pointer = event->localPos().toPoint();
        if (m_shape.move(pointer))
            update();
        setCursor(m_shape.cursorAt(pointer));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        if (m_shape.release())
            update();
    }
    void hoverMoveEvent(QHoverEvent *event) override { setCursor(m_shape.cursorAt(event->posF().toPoint())); }
    void wheelEvent(QWheelEvent *event) override { wheelStepped(Shape::wheelStep(event->angleDelta().y())); }

    Shape m_shape;
};
