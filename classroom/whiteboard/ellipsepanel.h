#pragma once

#include "keellipseshape.h"
#include "keshapepanelitem.h"

#include <QString>

// The panel over the board on which the student places a circle or an
// ellipse: drags move, resize and turn it, the zoom slider and the wheel
// scale it; the confirmed shape is read as `doneBtnClicked`. The panel
// document (":/EllipsePanelWidget.qml") holds it with its buttons and slider.
class EllipsePanel : public KeShapePanelItem<KeEllipseShape>
{
    Q_OBJECT
    Q_PROPERTY(QString doneBtnClicked READ doneBtnClicked)
public:
    explicit EllipsePanel(QQuickItem *parent = nullptr);

    QString doneBtnClicked() const;

    Q_INVOKABLE void setInitWindowType();
    Q_INVOKABLE void setAmplificationFactor(int factors);

signals:
    void drawLocalEllipse(QString command);
    void sigToolWidgetHide();
    void sigAmplificationFactor(int factors);

public slots:
    void closePanel();

protected:
    void wheelStepped(int factors) override;
};
