import QtQuick 2.15
import "../components"
import "../js/LessonRules.js" as Rules

// The views the pages share over the window: message box, entering view,
// status notice and the playback download progress.
Item {
    id: overlays
    anchors.fill: parent
    z: 60
    property bool isStudentUser: true

    function showMessageBox(text) { entering.visible = false; messageText.text = text; messageBox.visible = true }
    function showEntering() { entering.visible = true; enteringTimer.restart() }
    function hideEntering() { entering.visible = false }
    function showStatusNotice(text) { entering.visible = false; noticeText.text = text; notice.visible = true; noticeTimer.restart() }
    function showDownload(min, max) { download.value = min; download.max = max; download.visible = true }
    function updateDownload(value) { download.value = value }
    function finishDownload() { download.value = download.max; download.visible = false }

    KeDialog {
        id: messageBox
        objectName: "messageBox"
        cardHeight: 180
        cardWidth: 360
        Text { id: messageText; objectName: "messageText"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; maximumLineCount: 5; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter; y: 12; font.pixelSize: 15; color: "#1F2D3D" }
        KeButton { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; width: 120; text: "确定"; onClicked: messageBox.visible = false }
    }

    // Covers the window while a lesson program starts: nothing under it can
    // be clicked, so a second click cannot start a second entry.
    Rectangle {
        id: entering
        objectName: "enteringView"
        visible: false
        anchors.fill: parent
        color: "#66000000"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
        Timer { id: enteringTimer; interval: 15000; onTriggered: entering.visible = false }
        Rectangle {
            anchors.centerIn: parent
            width: 240; height: 120; radius: 10
            color: "#1F2D3D"
            KeLoading { anchors.centerIn: parent; running: entering.visible; textColor: "white"; text: overlays.isStudentUser ? "进入教室中..." : "正在进入旁听..." }
            Text { anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 8; text: "×"; color: "white"; MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: entering.visible = false } }
        }
    }

    Rectangle {
        id: notice
        objectName: "statusNotice"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.15
        width: noticeText.implicitWidth + 40; height: 40; radius: 20
        color: "#CC1F2D3D"
        Timer { id: noticeTimer; interval: 3000; onTriggered: notice.visible = false }
        Text { id: noticeText; anchors.centerIn: parent; text: "还未开始上课，暂时无法旁听"; color: "white"; font.pixelSize: 14 }
    }

    KeDialog {
        id: download
        objectName: "downloadView"
        property real value: 0
        property real max: 0
        cardHeight: 170
        cardWidth: 380
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "录播视频下载中..."; font.pixelSize: 15; color: "#1F2D3D" }
        Rectangle {
            id: track
            y: 40; width: parent.width; height: 8; radius: 4; color: "#E6ECF3"; clip: true
            Rectangle {
                height: parent.height; radius: 4; color: "#2F80ED"
                property real sweep: 0
                width: download.max > 0 ? track.width * Math.min(1, download.value / download.max) : track.width * 0.3
                x: download.max > 0 ? 0 : sweep
                NumberAnimation on sweep { running: download.visible && !(download.max > 0); loops: Animation.Infinite; from: -track.width * 0.3; to: track.width; duration: 1200 }
            }
        }
        Text { objectName: "downloadPercent"; anchors.horizontalCenter: parent.horizontalCenter; y: 60; text: Rules.progressText(download.value, download.max); color: "#5A6B80"; font.pixelSize: 13 }
    }
}
