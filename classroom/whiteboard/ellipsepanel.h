#pragma once

#include "keellipseshape.h"

#include <QQuickPaintedItem>
#include <QString>

// The panel over the board on which the student places a circle or an
// ellipse: drags move, resize and turn it, the zoom slider and the wheel
// scale it; the confirmed shape is read as `doneBtnClicked`. The panel
// document (":/EllipsePanelWidget.qml") holds it with its buttons and slider.
class EllipsePanel : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString doneBtnClicked READ doneBtnClicked)
public:
    explicit EllipsePanel(QQuickItem *parent = nullptr);

    QString doneBtnClicked() const;
    const KeEllipseShape &shape() const { return m_shape; }

    Q_INVOKABLE void setInitWindowType();
    Q_INVOKABLE void setAmplificationFactor(int factors);

    void paint(QPainter *painter) override;

signals:
    void drawLocalEllipse(QString command);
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
    KeEllipseShape m_shape;
};
