import QtQuick 2.15
import QtQuick.Window 2.15

// The size of the classroom window: 70% of the screen wide, 655/966 of that high.
Window {
    width: Math.floor(Screen.width * 0.7)
    height: Math.floor(width * 655 / 966)
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "查看课件"
    visible: true
    Rectangle { anchors.fill: parent; color: "#F5F7FA" }
}
