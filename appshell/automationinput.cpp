/*
 * Turns script calls into synthetic mouse and wheel events. Item-local coordinates are mapped to
 * the window's scene and to the screen, and each event is sent synchronously to the item's window,
 * which routes it like real input. m_buttons keeps the left button held from press to release, so
 * moves in between report a drag.
 */
#include "automationinput.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

namespace {

// Returns false without sending anything when object is not a QQuickItem or the item has no
// window.
bool deliver(QObject *object, double x, double y, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return false;
    const QPointF scene = item->mapToScene(QPointF(x, y));
    QMouseEvent event(type, scene, scene, window->mapToGlobal(scene.toPoint()), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return true;
}

} // namespace

bool KeAutomationInput::press(QObject *item, double x, double y)
{
    m_buttons |= Qt::LeftButton;
    return deliver(item, x, y, QEvent::MouseButtonPress, Qt::LeftButton, m_buttons);
}

bool KeAutomationInput::move(QObject *item, double x, double y)
{
    return deliver(item, x, y, QEvent::MouseMove, Qt::NoButton, m_buttons);
}

bool KeAutomationInput::release(QObject *item, double x, double y)
{
    // The button is cleared before sending, so the release event reports no buttons still held.
    m_buttons &= ~Qt::LeftButton;
    return deliver(item, x, y, QEvent::MouseButtonRelease, Qt::LeftButton, m_buttons);
}

bool KeAutomationInput::wheel(QObject *object, double x, double y, int delta)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return false;
    const QPointF scene = item->mapToScene(QPointF(x, y));
    QWheelEvent event(scene, window->mapToGlobal(scene.toPoint()), QPoint(), QPoint(0, delta), m_buttons,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
    return true;
}
