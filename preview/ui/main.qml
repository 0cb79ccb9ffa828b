import QtQuick 2.15
import QtQuick.Window 2.15
import CoursewareInfo 1.0
import ToolBar 1.0
import "js/Files.js" as Files

// The preview window: the room's cloud-disk files, and the views that open them.
Window {
    id: mainWindow
    objectName: "mainWindow"

    // One unit is fullWidth / 1440 pixels across and fullHeight / 900 down.
    readonly property real unitX: fullWidth / 1440
    readonly property real unitY: fullHeight / 900
    function ux(n) { return n * unitX }
    function uy(n) { return n * unitY }

    width: ux(920)
    height: uy(870)
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "学习资料"
    color: "#f4f6fa"
    visible: true

    property bool loading: true
    property bool noResource: false
    property alias rowCount: fileModel.count
    // The list and the views, for whoever drives the window.
    readonly property alias files: fileModel
    readonly property var player: playerLoader.item
    readonly property alias pictureView: pictureView
    readonly property alias mediaLoading: mediaLoading
    readonly property var webView: webLoader.item
    property var userInfo: ({})

    function showFiles(entries) {
        if (JSON.stringify(entries) === "[]") {
            fileModel.clear()
            noResource = true
            loading = false
            return
        }
        noResource = false
        fileModel.clear()
        var rows = Files.rowsOf(entries)
        for (var i = 0; i < rows.length; ++i)
            fileModel.append(rows[i])
        loading = false
    }

    function open(row) {
        switch (Files.actionOf(row)) {
        case "web":
            webLoader.active = true
            webLoader.item.show(row.name, Files.webAddress(row.path))
            break
        case "audio":
        case "video":
            var local = toolBar.downLoadAVCourseware(row.path)
            if (local === "")
                return
            playerLoader.active = true
            // "file:///" + the path without its own leading slash (a drive letter elsewhere).
            playerLoader.item.open("file:///" + local.replace(/^\/+/, ""), row.name, 0, row.fileId, row.path, Files.actionOf(row) === "audio")
            break
        case "picture":
            pictureView.show(row.name, row.path)
            break
        }
    }

    ListModel { id: fileModel }

    CoursewareInfo {
        id: courseware
        onSigCloudDiskInfo: mainWindow.showFiles(clouddiskInfo)
    }

    ToolBar {
        id: toolBar
        onSigLoadingAV: mediaLoading.visible = true
        onSigDowloadAVSuccess: mediaLoading.visible = false
        onSigDowloadAVFail: mediaLoading.visible = false
    }

    Component.onCompleted: {
        userInfo = toolBar.getUserInfo()
        courseware.getCloudDiskList(userInfo.roomId, userInfo.apiUrl, userInfo.appId, userInfo.appKey, userInfo.token)
    }

    // Dragging anywhere moves the frameless window.
    MouseArea {
        anchors.fill: parent
        property point pressedAt
        onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            mainWindow.x += mouse.x - pressedAt.x
            mainWindow.y += mouse.y - pressedAt.y
        }
    }

    // ---------------------------------------------------------------- list screen
    Rectangle {
        id: headBar
        objectName: "headBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: uy(56)
        color: "#2f6fed"
        Text {
            objectName: "titleText"
            anchors { left: parent.left; leftMargin: ux(24); verticalCenter: parent.verticalCenter }
            text: "学习资料"
            color: "white"
            font.pixelSize: uy(20)
            font.bold: true
        }
        CloseButton {
            objectName: "quitButton"
            anchors { right: parent.right; rightMargin: ux(12); verticalCenter: parent.verticalCenter }
            size: uy(32)
            onClicked: Qt.quit()
        }
    }

    Rectangle {
        id: listPanel
        anchors { left: parent.left; right: parent.right; top: headBar.bottom; bottom: parent.bottom; margins: ux(20) }
        radius: 8
        color: "white"
        border.color: "#e3e8f0"

        Item {
            id: captions
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: uy(44)
            Text {
                anchors { left: parent.left; leftMargin: ux(64); verticalCenter: parent.verticalCenter }
                text: "文件名称"
                color: "#7a8599"
                font.pixelSize: uy(15)
            }
            Text {
                anchors { right: parent.right; rightMargin: ux(40); verticalCenter: parent.verticalCenter }
                width: ux(180)
                text: "修改日期"
                color: "#7a8599"
                font.pixelSize: uy(15)
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: "#e3e8f0" }
        }

        ListView {
            id: fileList
            objectName: "fileList"
            anchors { left: parent.left; right: parent.right; top: captions.bottom; bottom: parent.bottom; margins: 1 }
            clip: true
            focus: true
            model: fileModel
            boundsBehavior: Flickable.StopAtBounds
            Keys.onUpPressed: contentY = Math.max(originY, contentY - uy(10))
            Keys.onDownPressed: contentY = Math.max(originY, Math.min(contentY + uy(10), originY + contentHeight - height))
            delegate: Rectangle {
                id: rowItem
                objectName: "fileRow_" + index
                width: fileList.width
                height: uy(52)
                color: rowMouse.containsMouse ? "#eef3fd" : (index % 2 ? "#fafbfd" : "white")
                property var row: model
                Image {
                    id: kindIcon
                    objectName: "kindIcon"
                    anchors { left: parent.left; leftMargin: ux(20); verticalCenter: parent.verticalCenter }
                    width: uy(30); height: uy(30)
                    sourceSize: Qt.size(64, 64)
                    source: Files.iconOf(model.suffix)
                }
                Text {
                    objectName: "nameText"
                    anchors { left: kindIcon.right; leftMargin: ux(14); right: dateText.left; rightMargin: ux(16)
                              verticalCenter: parent.verticalCenter }
                    text: model.name
                    elide: Text.ElideRight
                    color: model.status === 1 ? "#1f2a3d" : "#a0a8b8"
                    font.pixelSize: uy(16)
                }
                Text {
                    id: dateText
                    anchors { right: parent.right; rightMargin: ux(40); verticalCenter: parent.verticalCenter }
                    width: ux(180)
                    text: model.updateDate
                    color: "#7a8599"
                    font.pixelSize: uy(14)
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onDoubleClicked: mainWindow.open(fileModel.get(index))
                }
            }
        }

        Image {
            objectName: "noResourceImage"
            anchors.centerIn: parent
            visible: mainWindow.noResource
            width: uy(260); height: uy(200)
            fillMode: Image.PreserveAspectFit
            source: "qrc:/images/noResourse.png"
        }

        Rectangle {
            objectName: "loadingPanel"
            anchors.fill: parent
            anchors.topMargin: captions.height
            visible: mainWindow.loading
            color: "white"
            Spinner { id: listSpinner; anchors.centerIn: parent; anchors.verticalCenterOffset: -uy(20); size: uy(48) }
            Text {
                anchors { top: listSpinner.bottom; topMargin: uy(14); horizontalCenter: parent.horizontalCenter }
                text: "页面加载中"
                color: "#7a8599"
                font.pixelSize: uy(15)
            }
        }
    }

    // ---------------------------------------------------------------- views
    Loader {
        id: webLoader
        objectName: "webLoader"
        anchors.fill: parent
        active: false
        source: "qrc:/WebCoursewareView.qml"
    }

    PictureView {
        id: pictureView
        objectName: "pictureView"
        anchors.fill: parent
        visible: false
    }

    // The web engine and the media framework load only when first needed:
    // the list comes up without them.
    Loader {
        id: playerLoader
        objectName: "playerLoader"
        active: false
        source: "qrc:/MediaPlayerView.qml"
        onLoaded: {
            item.fullSize = Qt.binding(function() { return Qt.size(mainWindow.width, mainWindow.height) })
            item.smallSize = Qt.binding(function() { return Qt.size(ux(600), uy(430)) })
        }
    }

    Rectangle {
        id: mediaLoading
        objectName: "mediaLoading"
        anchors.centerIn: parent
        width: ux(200); height: uy(120)
        radius: 8
        color: "#cc1f2a3d"
        visible: false
        Spinner { anchors.centerIn: parent; anchors.verticalCenterOffset: -uy(12); size: uy(36) }
        Text {
            anchors { bottom: parent.bottom; bottomMargin: uy(14); horizontalCenter: parent.horizontalCenter }
            text: "加载中"
            color: "white"
            font.pixelSize: uy(14)
        }
    }
}
