import QtQuick 2.15
import QtQuick.Window 2.15
import "components"
import "js/LessonRules.js" as Rules

// The main view: the top bar, the navigation on the left and the page area,
// where each entry's page is loaded when first opened and kept.
Rectangle {
    id: home
    objectName: "homeView"

    property var appWindow
    property string nameText: ""
    property string headPicture: ""
    property int networkStatus: 3
    property string keyWord: "-1"
    property int messageCount: 0
    property int activeIndex: -1
    property bool bannerVisible: true
    property var entries: []   // {title, page}
    signal changePasswordRequested()
    signal contactRequested()
    // The settings menu asks for the device test.
    signal deviceDisplayer()
    signal logoutRequested()
    signal closeRequested()

    color: "#F5F7FA"
    clip: true

    function pageAt(index) { var l = pageLoaders.itemAt(index); return l ? l.item : null }

    // Opens a navigation entry: external links, or the entry's page.
    function setActiveView(index, subIndex) {
        var w = appWindow
        if (index === 2) Qt.openUrlExternally(URL_LiveLesson)
        if (index === 6) Qt.openUrlExternally(URL_Plan + w.userId + "&token=" + w.token)
        if (index === activeIndex && w.exitRequest && !(index === 1 && w.requstStatus))
            return
        if (index < 0 || index >= entries.length || entries[index].page === "")
            return
        var loader = pageLoaders.itemAt(index)
        loader.active = true
        activeIndex = index
        var page = loader.item
        if (!page)
            return
        page.forceActiveFocus()
        if (index === 1) {
            page.openWith(keyWord === "-1" ? "" : keyWord, w.requstStatus)
            w.requstStatus = false
        } else {
            page.queryData()
        }
        keyWord = ""
    }
    function getActiveView() { var p = pageAt(activeIndex); if (p) p.refreshPage() }
    // A click on the navigation: while a small-class web classroom is open, ask first.
    function navigate(index) {
        if (appWindow && appWindow.isMiniClassroom) {
            if (index !== activeIndex)
                appWindow.confirmMiniLeave(index)
            return
        }
        setActiveView(index, 0)
    }

    // ---------------------------------------------------------------- navigation
    Rectangle {
        id: nav
        width: 150
        height: parent.height
        color: "#1F2D3D"
        Column {
            anchors.top: parent.top
            anchors.topMargin: 28
            width: parent.width
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64; height: 64; radius: 32; color: "#2F80ED"; clip: true
                Image {
                    id: head
                    objectName: "headPicture"
                    // The profile service names the picture: it is fetched
                    // from the web only (http or https with a host), never
                    // decoded larger than shown, and one that fails is not
                    // tried again until the address changes.
                    readonly property string defaultPicture: "qrc:/images/logo.png"
                    readonly property string webPicture: /^https?:\/\/[^\/?#\s]+/i.test(home.headPicture) ? home.headPicture : ""
                    property string failedPicture: ""
                    anchors.fill: parent
                    source: webPicture !== "" && webPicture !== failedPicture ? webPicture : defaultPicture
                    sourceSize.width: Math.max(1, Math.ceil(width))
                    sourceSize.height: Math.max(1, Math.ceil(height))
                    onStatusChanged: if (status === Image.Error) failedPicture = webPicture
                    fillMode: Image.PreserveAspectCrop
                }
            }
            Text {
                objectName: "userNameText"
                width: parent.width - 16
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: home.nameText
                color: "white"
                font.pixelSize: 14
            }
            Item { width: 1; height: 18 }
            Repeater {
                model: [{ title: "课程表", index: 0 }, { title: "课程列表", index: 1 }]
                Rectangle {
                    objectName: "navEntry" + modelData.index
                    width: nav.width; height: 44
                    color: home.activeIndex === modelData.index ? "#2F80ED" : navArea.containsMouse ? "#2A3B50" : "transparent"
                    Text { anchors.centerIn: parent; text: modelData.title; color: "white"; font.pixelSize: 15 }
                    MouseArea { id: navArea; anchors.fill: parent; hoverEnabled: true; onClicked: home.navigate(modelData.index) }
                }
            }
        }
    }

    // ---------------------------------------------------------------- top bar
    Rectangle {
        id: topBar
        anchors.left: nav.right
        anchors.right: parent.right
        height: 60
        color: "white"
        // The connection check starts with the bar that shows its grade.
        Component.onCompleted: if (home.appWindow) home.appWindow.pingMgr.getCurrentInternetStatus()
        MouseArea {
            anchors.fill: parent
            property point pressedAt
            onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
            onPositionChanged: { home.Window.window.x += mouse.x - pressedAt.x; home.Window.window.y += mouse.y - pressedAt.y }
            onDoubleClicked: home.appWindow.toggleMaximized()
        }
        Rectangle {
            id: banner
            objectName: "remindBanner"
            visible: home.bannerVisible
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(360, parent.width - tools.width - 60)
            height: 30; radius: 15; color: "#FFF6EC"; clip: true
            Text {
                id: bannerText
                anchors.verticalCenter: parent.verticalCenter
                text: "柯洛辅导  -  新版本APP 上线新教室 新体验"
                color: "#D9822B"; font.pixelSize: 13
                property real room: banner.width - 80
                x: 12
                NumberAnimation on x {
                    running: bannerText.implicitWidth > bannerText.room && banner.visible
                    loops: Animation.Infinite; from: bannerText.room; to: -bannerText.implicitWidth; duration: 12000
                }
            }
            Rectangle { anchors.right: parent.right; width: 70; height: parent.height; color: parent.color }
            Text { anchors.right: parent.right; anchors.rightMargin: 30; anchors.verticalCenter: parent.verticalCenter; text: "查看"; color: "#2F80ED"; font.pixelSize: 13
                MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: Qt.openUrlExternally(home.appWindow.bannerLink()) } }
            Text { anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter; text: "×"; color: "#D9822B"; font.pixelSize: 12
                MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: home.bannerVisible = false } }
        }
        Row {
            id: tools
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18
            // The reminder list, with the number of reminders on it.
            Item {
                objectName: "remindButton"
                anchors.verticalCenter: parent.verticalCenter
                width: remindLabel.implicitWidth + (remindCount.visible ? remindCount.width + 4 : 0)
                height: 24
                Text {
                    id: remindLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: "提醒"
                    color: home.activeIndex === 4 ? "#2F80ED" : "#5A6B80"
                    font.pixelSize: 14
                }
                Rectangle {
                    id: remindCount
                    objectName: "remindCount"
                    visible: home.messageCount > 0
                    anchors.left: remindLabel.right
                    anchors.leftMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(18, countText.implicitWidth + 10); height: 18; radius: 9
                    color: "#EB5757"
                    Text { id: countText; anchors.centerIn: parent; text: home.messageCount > 99 ? "99+" : home.messageCount; color: "white"; font.pixelSize: 11 }
                }
                MouseArea { objectName: "remindButtonArea"; anchors.fill: parent; anchors.margins: -6; cursorShape: Qt.PointingHandCursor; onClicked: home.setActiveView(4, 0) }
            }
            Text {
                objectName: "networkStatusText"
                anchors.verticalCenter: parent.verticalCenter
                text: "网络状态: " + Rules.networkText(home.networkStatus)
                color: home.networkStatus === 0 || home.networkStatus === 1 ? "#EB5757" : "#5A6B80"
                font.pixelSize: 13
            }
            Text {
                id: refresh
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "⟳"; font.pixelSize: 20; color: "#5A6B80"
                property bool spinning: false
                RotationAnimation on rotation { running: refresh.spinning; from: 0; to: 360; duration: 1000; loops: 2 }
                Timer { id: spinTimer; interval: 2000; onTriggered: refresh.spinning = false }
                MouseArea { anchors.fill: parent; anchors.margins: -6; enabled: !refresh.spinning
                    onClicked: { refresh.spinning = true; spinTimer.restart(); home.getActiveView() } }
            }
            Text {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "设置 ▾"; color: "#5A6B80"; font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: menu.visible = !menu.visible }
            }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "—"; color: "#8A98AB"; font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: home.Window.window.showMinimized() } }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "☐"; color: "#8A98AB"; font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: home.appWindow.toggleMaximized() } }
            Text { objectName: "closeButton"; anchors.verticalCenter: parent.verticalCenter; text: "×"; color: "#8A98AB"; font.pixelSize: 16
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: home.closeRequested() } }
        }
    }

    // ---------------------------------------------------------------- pages
    Item {
        id: pageArea
        anchors.left: nav.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        Repeater {
            id: pageLoaders
            model: home.entries
            Loader {
                anchors.fill: parent
                active: false
                visible: home.activeIndex === index
                source: modelData.page
                onLoaded: item.appWindow = home.appWindow
                Connections {
                    target: item
                    ignoreUnknownSignals: true
                    function onTransferPage(keyword) { home.keyWord = keyword; home.setActiveView(1, 0) }
                }
            }
        }
    }

    Rectangle {
        id: menu
        objectName: "settingsMenu"
        visible: false
        anchors.top: topBar.bottom
        anchors.right: parent.right
        anchors.rightMargin: 110
        width: 128
        height: menuColumn.height + 12
        radius: 6
        color: "white"
        border.color: "#E1E7EF"
        z: 10
        Column {
            id: menuColumn
            y: 6
            width: parent.width
            Repeater {
                model: ["修改密码", "设备检测", "联系客服", "退出登录"]
                Rectangle {
                    width: menuColumn.width
                    height: 36
                    color: itemArea.containsMouse ? "#EEF5FE" : "transparent"
                    Text { anchors.centerIn: parent; text: modelData; font.pixelSize: 14; color: "#1F2D3D" }
                    MouseArea {
                        id: itemArea
                        objectName: "menuArea" + index
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.visible = false
                            if (modelData === "修改密码") home.changePasswordRequested()
                            else if (modelData === "设备检测") home.deviceDisplayer()
                            else if (modelData === "联系客服") home.contactRequested()
                            else home.logoutRequested()
                        }
                    }
                }
            }
        }
    }
}
