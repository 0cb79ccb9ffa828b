#pragma once

#include <keroomlayout.h>

class QQmlContext;
class QScreen;
class StudentData;

// The classroom window before its first document: the layout of the screen,
// the board geometry the board maps its strokes with, the task-bar icon and
// the context values the documents read.
class KeRoomWindow
{
public:
    // The documents draw the middle board at 0.82 and the full board at 0.89
    // of the layout's areas.
    static constexpr double kMiddleBoardScale = 0.82;
    static constexpr double kFullBoardScale = 0.89;

    KeRoomWindow(const QScreen *screen, bool oldLayout);

    const KeRoomLayout &layout() const { return m_layout; }

    // The boards' sizes into the launch record (the board's reference height).
    void setBoardGeometry(StudentData *data) const;
    // The window icon for the screen's task bar.
    void setWindowIcon() const;
    // The layout values, then "lessonIsFinished" and "currentIsOldVersion"
    // ("getOffSetImage" comes with the viewport, KeRoomServices).
    void publish(QQmlContext *context, const StudentData &data) const;

private:
    KeRoomLayout m_layout;
    int m_taskbarHeight = 0;
    bool m_oldLayout = false;
};
