import QtQuick 2.15

// The loading view: a turning ring and a text; fades out when done.
Item {
    id: loading
    property bool running: false
    property string text: "页面加载中"
    property color textColor: "#8A98AB"
    // Gone at once rather than faded, e.g. when a failed load shows its
    // notice in the same place.
    property bool hideAtOnce: false
    width: 120; height: 80
    opacity: running ? 1 : 0
    visible: opacity > 0 && (running || !hideAtOnce)
    Behavior on opacity { NumberAnimation { duration: 1000 } }
    Rectangle {
        id: ring
        anchors.horizontalCenter: parent.horizontalCenter
        width: 32; height: 32; radius: 16
        color: "transparent"
        border.width: 3
        border.color: "#D6E6FB"
        Rectangle { width: 8; height: 8; radius: 4; color: "#2F80ED"; x: 12; y: -2 }
        RotationAnimation on rotation { running: loading.visible; loops: Animation.Infinite; from: 0; to: 360; duration: 900 }
    }
    Text {
        anchors.top: ring.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: loading.text
        color: loading.textColor
        font.pixelSize: 13
    }
}
