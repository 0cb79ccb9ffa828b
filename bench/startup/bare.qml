import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    width: Screen.width * 0.8
    height: width / 1.778
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: true
    Rectangle { anchors.fill: parent; color: "#2F80ED" }
}
