import QtQuick 2.12

// Shown while the room connection moves to another route by itself: a running
// progress bar, hidden again when it arrived; when no route is left, the
// failure and "确定", which closes the classroom.
Rectangle {
    id: dialog
    objectName: "routeChangeDialog"
    width: 360; height: 150
    radius: 8
    color: "#ffffff"
    border.color: "#d8dde6"
    visible: false

    property bool failed: false
    signal closeClassroom()

    // The room connection's "showAutoChangeIpview", "autoChangeIpSuccess" or
    // "autoChangeIpFail".
    function onResult(result) {
        if (result === "showAutoChangeIpview") {
            failed = false
            visible = true
        } else if (result === "autoChangeIpSuccess") {
            visible = false
        } else if (result === "autoChangeIpFail") {
            failed = true
            visible = true
        }
    }

    Text {
        objectName: "routeChangeText"
        x: 24; y: 30
        width: dialog.width - 48
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        text: dialog.failed ? "您掉线了,请检查网络状态再试" : "网络好像不太好，系统正在为您切换线路，请稍后…"
        font.pixelSize: 15; color: "#222222"
    }
    Rectangle {
        visible: !dialog.failed
        x: 40; y: 96; width: dialog.width - 80; height: 6; radius: 3
        color: "#e6ebf2"
        clip: true
        Rectangle {
            id: runner
            width: parent.width / 3; height: parent.height; radius: 3
            color: "#2f8be6"
            NumberAnimation on x {
                running: dialog.visible && !dialog.failed; loops: Animation.Infinite
                from: -runner.width; to: runner.parent.width; duration: 1200
            }
        }
    }
    Rectangle {
        objectName: "routeChangeOk"
        visible: dialog.failed
        anchors.horizontalCenter: dialog.horizontalCenter
        y: 92; width: 100; height: 32; radius: 16
        color: "#2f8be6"
        Text { anchors.centerIn: parent; text: "确定"; font.pixelSize: 14; color: "#ffffff" }
        MouseArea { anchors.fill: parent; onClicked: dialog.closeClassroom() }
    }
}
