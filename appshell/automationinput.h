#pragma once

#include <QObject>

// Mouse input for end-to-end scripts (context property "automationInput"):
// a press, moves with the left button held, a release and wheel turns at
// positions of a Qt Quick item, delivered to its window as the mouse would
// deliver them. Each answers false when the object is not a shown item.
class KeAutomationInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE bool press(QObject *item, double x, double y);
    Q_INVOKABLE bool move(QObject *item, double x, double y);
    Q_INVOKABLE bool release(QObject *item, double x, double y);
    Q_INVOKABLE bool wheel(QObject *item, double x, double y, int delta);

private:
    Qt::MouseButtons m_buttons = Qt::NoButton;
};
