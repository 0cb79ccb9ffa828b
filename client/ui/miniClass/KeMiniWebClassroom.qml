import QtQuick 2.15
import "../components"
import "../dialogs"

// The web classroom view: a platform page (web classroom, homework, test or
// recording) in an embedded browser. Hidden until the page has loaded, hidden
// again when it fails or never comes; leaving asks first, then unloads the page.
Rectangle {
    id: room
    objectName: "miniWebClassroom"
    property var appWindow
    property string address: ""
    property int loadLimitMs: 20000
    property bool shown: false
    property bool leaving: false
    signal failed(string text)

    anchors.fill: parent
    color: "white"
    visible: shown
    z: 40

    function open(url) {
        if (!url || String(url) === "") {
            failed("进入教室失败!")
            return
        }
        address = String(url)
        leaving = false
        shown = false
        pageLoader.active = true
        pageLoader.item.platformAddress = address
        pageLoader.item.url = address
        limit.restart()
        if (appWindow) appWindow.isMiniClassroom = true
    }
    // Unloads the page (the address "1") and gives the window back.
    function unload() {
        leaving = true
        limit.stop()
        shown = false
        if (pageLoader.item) pageLoader.item.url = "1"
        if (appWindow) {
            appWindow.isMiniClassroom = false
            if (appWindow.visibility === 5) appWindow.showNormal()
        }

    }

    Timer {
        id: limit
        interval: room.loadLimitMs
        onTriggered: if (!room.shown) { room.unload(); room.failed("页面加载失败，请稍后重试") }
    }
    Connections {
        target: room.appWindow
        ignoreUnknownSignals: true
        function onSigMiniClassReback() { room.unload() }
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 44
        color: "#1F2D3D"
        Text {
            objectName: "miniWebBack"
            anchors.left: parent.left; anchors.leftMargin: 16; anchors.verticalCenter: parent.verticalCenter
            text: "‹ 返回"; color: "white"; font.pixelSize: 15
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: confirm.open() }
        }
        Text {
            anchors.centerIn: parent
            text: pageLoader.item ? pageLoader.item.title : ""
            color: "white"; font.pixelSize: 15; elide: Text.ElideRight; width: parent.width * 0.6
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Loader {
        id: pageLoader
        anchors.top: bar.bottom
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        active: false
        source: "KeMiniWebPage.qml"
    }
    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onLoadingChanged(loadRequest) {
            if (room.leaving) return
            // 2: LoadSucceededStatus, 3: LoadFailedStatus
            if (loadRequest.status === 2) { room.shown = true; limit.stop() }
            else if (loadRequest.status === 3) { limit.stop(); room.shown = false; room.unload(); room.failed("页面加载失败，请稍后重试") }
        }
        function onFullScreenWanted(on) {
            if (!room.appWindow) return
            if (on) room.appWindow.showFullScreen(); else room.appWindow.showNormal()
        }
    }
    KeDialog {
        id: confirm
        objectName: "miniExitDialog"
        cardHeight: 190
        cardWidth: 360
        Text { anchors.horizontalCenter: parent.horizontalCenter; y: 16; text: "您确认要退出吗？"; font.pixelSize: 17; color: "#1F2D3D" }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            spacing: 16
            KeButton { width: 110; primary: false; text: "取消"; onClicked: confirm.visible = false }
            KeButton { width: 110; text: "确定"; onClicked: { confirm.visible = false; room.unload() } }
        }
    }
}
