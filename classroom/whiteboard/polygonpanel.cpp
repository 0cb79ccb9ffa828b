/*
 * Forwards calls from the panel document to the held KePolygonShape, and repaints when the shape
 * changes.
 */
#include "polygonpanel.h"

PolygonPanel::PolygonPanel(QQuickItem *parent)
    : KeShapePanelItem<KePolygonShape>(parent)
{ }

QString PolygonPanel::doneBtnClicked() const
{
    return m_shape.description();
}

void PolygonPanel::setInitWindowType(int types)
{
    // The shape is given the item's current size before init() sets it up for the requested type.
    m_shape.setPanelSize(size());
    m_shape.init(types);
    update();
}

void PolygonPanel::setAmplificationFactor(int factors)
{
    // Repaints only when the shape reports that the factor changed it.
    if (m_shape.setAmplificationFactor(factors))
        update();
}

void PolygonPanel::closePanel()
{ }

// A wheel step is only reported through sigAmplificationFactor; the scale is not changed here.
void PolygonPanel::wheelStepped(int factors)
{
    emit sigAmplificationFactor(factors);
}
