/*
 * Binds an ellipse shape to its panel item: it sizes and initialises the shape for the panel and
 * repaints only when a zoom change is accepted.
 */
#include "ellipsepanel.h"

EllipsePanel::EllipsePanel(QQuickItem *parent)
    : KeShapePanelItem<KeEllipseShape>(parent)
{ }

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

void EllipsePanel::wheelStepped(int factors)
{
    // Wheel steps are reported outward instead of scaling the shape here.
    emit sigAmplificationFactor(factors);
}
