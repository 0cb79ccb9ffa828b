#pragma once

#include "kepolygonshape.h"
#include "keshapepanelitem.h"

#include <QString>

// The panel over the board on which the student places a line, a triangle
// or a square: vertices are dragged one by one (with snapping hints), the
// whole shape is moved, the zoom slider and the wheel scale it; the
// confirmed shape is read as `doneBtnClicked`. The panel document
// (":/PolygonPanelWidget.qml") holds it with its buttons and slider.
class PolygonPanel : public KeShapePanelItem<KePolygonShape>
{
    Q_OBJECT
    Q_PROPERTY(QString doneBtnClicked READ doneBtnClicked)
public:
    explicit PolygonPanel(QQuickItem *parent = nullptr);

    QString doneBtnClicked() const;

    // 2 line, 3 triangle, 4 square.
    Q_INVOKABLE void setInitWindowType(int types);
    Q_INVOKABLE void setAmplificationFactor(int factors);

signals:
    void drawLocalPolygon(QString command);
    void sigToolWidgetHide();
    void sigAmplificationFactor(int factors);

public slots:
    void closePanel();

protected:
    void wheelStepped(int factors) override;
};
