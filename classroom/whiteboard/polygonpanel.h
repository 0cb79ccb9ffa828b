#pragma once

#include "kepolygonshape.h"

#include <QQuickPaintedItem>
#include <QString>

// The panel over the board on which the student places a line, a triangle
// or a square: vertices are dragged one by one (with snapping hints), the
// whole shape is moved, the zoom slider and the wheel scale it; the
// confirmed shape is read as `doneBtnClicked`. The panel document
// (":/PolygonPanelWidget.qml") holds it with its buttons and slider.
class PolygonPanel : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString doneBtnClicked READ doneBtnClicked)
public:
    explicit PolygonPanel(QQuickItem *parent = nullptr);

    QString doneBtnClicked() const;
    const KePolygonShape &shape() const { return m_shape; }

    // 2 line, 3 triangle, 4 square.
    Q_INVOKABLE void setInitWindowType(int types);
    Q_INVOKABLE void setAmplificationFactor(int factors);

    void paint(QPainter *painter) override;

signals:
    void drawLocalPolygon(QString command);
    void sigToolWidgetHide();
    void sigAmplificationFactor(int factors);

public slots:
    void closePanel();

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    KePolygonShape m_shape;
};
