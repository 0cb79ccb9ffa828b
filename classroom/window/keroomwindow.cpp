/*
 * Sizes the classroom window from the screen: it computes the layout, scales the board areas into
 * the launch record, picks the task-bar icon and publishes context values to the documents.
 */
#include "keroomwindow.h"

#include <studentdata.h>

#include <QGuiApplication>
#include <QIcon>
#include <QQmlContext>
#include <QScreen>

KeRoomWindow::KeRoomWindow(const QScreen *screen, bool oldLayout)
    : m_oldLayout(oldLayout)
{
    // Without a screen, a 1440x900 area is assumed and serves as the available area too, so the
    // task-bar height is 0.
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1440, 900);
    const QRect available = screen ? screen->availableGeometry() : geometry;
    m_layout = KeRoomLayout::compute(geometry.width(), geometry.height(), oldLayout);
    // For example, a 1080-pixel screen with 1040 available pixels gives a task-bar height of 40.
    m_taskbarHeight = geometry.height() - available.height();
}

void KeRoomWindow::setBoardGeometry(StudentData *data) const
{
    // For example, a middle height of 1000 becomes 820 and a full height of 1000 becomes 890.
    data->m_midHeight = m_layout.middleHeight * kMiddleBoardScale;
    data->m_midWidth = m_layout.middleWidth * kMiddleBoardScale;
    data->m_fullWidth = m_layout.fullWidth * kFullBoardScale;
    data->m_fullHeight = m_layout.fullHeight * kFullBoardScale;
}

void KeRoomWindow::setWindowIcon() const
{
    QGuiApplication::setWindowIcon(QIcon(KeRoomLayout::iconForTaskbar(m_taskbarHeight)));
}

void KeRoomWindow::publish(QQmlContext *context, const StudentData &data) const
{
    for (const auto &value : m_layout.contextValues())
        context->setContextProperty(value.first, value.second);
    // True only when the lesson status is exactly "1".
    context->setContextProperty(QStringLiteral("lessonIsFinished"), data.m_lessonStatus == QLatin1String("1"));
    context->setContextProperty(QStringLiteral("currentIsOldVersion"), m_oldLayout);
}
