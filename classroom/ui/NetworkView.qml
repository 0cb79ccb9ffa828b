import QtQuick 2.12
import HandlPingInfor 1.0

// The network view: the classroom server's routes with their grades, the one
// in use ticked. A route is picked by a click; "刷新路线" measures them all
// again. The routes in use are measured again every five minutes and the
// route in use every minute, while the view exists.
Rectangle {
    id: view
    objectName: "networkView"
    width: 340
    height: 96 + Math.max(1, routes.length) * 40
    radius: 8
    color: "#ffffff"
    border.color: "#c9d1dc"

    // {address, name, grade, current} per route, in the order measured.
    property var routes: []
    property bool refreshing: false
    property bool started: false
    property string level: ""
    property int pingInterval: 300000
    property int delayInterval: 60000
    readonly property var gradeColors: ({ "优": "#99cc33", "良": "#ff3e00", "差": "#ffd200" })

    // The route in use grades as level "1" good, "2" fair, "3" poor.
    signal networkLevel(string level)
    // A report for the classroom server.
    signal serverReport(string text)
    // The user picked another route: the room connection is to move there.
    signal routeChanged()

    function open() {
        visible = true
        if (!started) {
            started = true
            refreshing = true
            probe.getAllItemInfor()
        }
    }
    function refresh() {
        refreshing = true
        probe.requestSeverAddress()
    }
    function pick(address) {
        probe.setSelectItemIp(address)
    }

    HandlPingInfor { id: probe }
    Connections {
        target: probe
        function onSigSendAddressLostDelayStatues(list) {
            var rows = []
            for (var i = 0; i < list.length; ++i) {
                var parts = list[i].split("=")
                if (parts.length === 4)
                    rows.push({ address: parts[0], name: parts[1], grade: parts[2], current: parts[3] === parts[0] })
            }
            view.routes = rows
            view.refreshing = false
        }
        function onSigSendCurrentNetwork(status) {
            view.level = status
            view.networkLevel(status)
        }
        function onSigSendIpLostDelay(strList) { view.serverReport(strList) }
        function onSigChangeOldIpToNew() { view.routeChanged() }
    }
    Timer {
        interval: view.pingInterval; running: view.started; repeat: true
        onTriggered: probe.requestSeverPing()
    }
    Timer {
        interval: view.delayInterval; running: view.started; repeat: true
        onTriggered: probe.getCurrentConnectServerDelay()
    }

    Text {
        x: 16; y: 14
        text: "网络线路"
        font.pixelSize: 16; font.bold: true; color: "#222222"
    }
    Text {
        objectName: "networkViewClose"
        anchors.right: view.right; anchors.rightMargin: 14; y: 10
        text: "×"
        font.pixelSize: 20; color: "#9aa3b2"
        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: view.visible = false }
    }

    Rectangle { x: 12; y: 40; width: view.width - 24; height: 1; color: "#e6ebf2" }

    Column {
        id: rows
        objectName: "routeRows"
        x: 12; y: 46
        width: view.width - 24
        Text {
            visible: view.routes.length === 0
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: view.refreshing ? "正在检测线路…" : "暂无可用线路"
            font.pixelSize: 13; color: "#9aa3b2"
        }
        Repeater {
            model: view.routes
            Rectangle {
                objectName: "route" + index
                width: rows.width; height: 40
                radius: 4
                color: mouse.containsMouse ? "#f3f6fb" : "#ffffff"
                Text {
                    x: 8; anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 14; color: "#222222"
                }
                Text {
                    x: 96; anchors.verticalCenter: parent.verticalCenter
                    width: 120; elide: Text.ElideRight
                    text: modelData.address
                    textFormat: Text.PlainText
                    font.pixelSize: 13; color: "#5a6a7c"
                }
                Rectangle {
                    objectName: "routeGrade" + index
                    x: 222; anchors.verticalCenter: parent.verticalCenter
                    width: 34; height: 22; radius: 11
                    color: view.gradeColors[modelData.grade] || "#c0c6cf"
                    Text {
                        anchors.centerIn: parent
                        text: modelData.grade
                        textFormat: Text.PlainText
                        // White does not read on the yellow of a poor route.
                        font.pixelSize: 13; color: modelData.grade === "差" ? "#4a3b00" : "#ffffff"
                    }
                }
                Text {
                    objectName: "routeTick" + index
                    anchors.right: parent.right; anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    visible: modelData.current
                    text: "✓"
                    font.pixelSize: 18; font.bold: true; color: "#2f8be6"
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent; hoverEnabled: true
                    onClicked: view.pick(modelData.address)
                }
            }
        }
    }

    Rectangle {
        objectName: "refreshRoutes"
        anchors.horizontalCenter: view.horizontalCenter
        anchors.bottom: view.bottom; anchors.bottomMargin: 12
        width: 132; height: 30; radius: 15
        color: view.refreshing ? "#9fc4ea" : "#2f8be6"
        Row {
            anchors.centerIn: parent
            spacing: 6
            Text {
                id: spinner
                text: "↻"
                font.pixelSize: 15; color: "#ffffff"
                RotationAnimation on rotation {
                    running: view.refreshing; loops: Animation.Infinite
                    from: 0; to: 360; duration: 900
                }
            }
            Text { text: "刷新路线"; font.pixelSize: 14; color: "#ffffff" }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !view.refreshing
            onClicked: view.refresh()
        }
    }
}
