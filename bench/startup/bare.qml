import QtQuick 2.15
import QtQuick.Window 2.15

// The size of the client's first window, the login window.
Window {
    width: Screen.width / 1366 * 847
    height: Screen.width / 1366 * 464
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: true
    Rectangle { anchors.fill: parent; color: "#2F80ED" }
}
