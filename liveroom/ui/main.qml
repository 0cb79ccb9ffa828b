import QtQuick 2.12
import QtQuick.Window 2.12
import TrailBoard 1.0
import ExternalCallChanncel 1.0

// The live classroom: the teacher's board in the middle, the tools at the
// left (usable while the teacher grants the pen), the video of the teacher
// and our own at the right with who is in the room, the room's news in a tip
// bar. The room is entered as soon as the window shows.
Window {
    id: roomWindow
    flags: Qt.Window | Qt.FramelessWindowHint
    title: liveRoom.title !== "" ? liveRoom.title : "课堂"
    visible: true
    color: "#F5F7FA"
    width: fullWidths
    height: fullHeights
    minimumWidth: 640
    minimumHeight: 400

    property alias trailBoard: trailBoard
    property alias mediaChannel: mediaChannel
    property alias tipBar: tipBar
    property bool fullScreen: false
    // The tool chosen: 1 pen, 2 eraser.
    property int tool: 1
    property int penColor: 1
    readonly property bool mayDraw: liveRoom.penGranted && !liveRoom.listener && !liveRoom.lessonOver

    // The window's colour as an item too: pictures grabbed from the window's
    // items (the raster renderer leaves the window colour out of them) show
    // the window as it is on screen.
    Rectangle {
        anchors.fill: parent
        color: roomWindow.color
    }

    readonly property int titleHeight: 44
    // The columns and the board as the screen's layout has them: the board
    // keeps the layout's size, which the room's geometry is mapped with.
    readonly property int leftColumn: leftWidth
    readonly property int rightColumn: rightWidth
    readonly property int buttonSize: Math.max(24, Math.min(40, leftColumn - 10))

    function toggleFullScreen() {
        fullScreen = !fullScreen
        roomWindow.visibility = fullScreen ? Window.FullScreen : Window.Windowed
    }

    Component.onCompleted: {
        liveRoom.attach(trailBoard)
        // Out of the loader's call: entering waits for nothing, but the
        // window's first frame comes first.
        Qt.callLater(liveRoom.enter)
    }
    onClosing: liveRoom.leave()

    // ---- title bar ----
    Rectangle {
        id: titleBar
        objectName: "titleBar"
        width: parent.width; height: titleHeight
        color: "#ffffff"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E1E7EF" }
        Text {
            x: 16; anchors.verticalCenter: parent.verticalCenter
            text: roomWindow.title + (liveRoom.teacherName !== "" ? "  ·  " + liveRoom.teacherName : "")
                + (liveRoom.listener ? "  （旁听）" : "")
            font.pixelSize: 15; font.bold: true
            color: "#1F2D3D"
        }
        Row {
            anchors.right: parent.right; anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: liveRoom.online ? "已连接" : "连接中…"
                color: liveRoom.online ? "#27AE60" : "#D9822B"
                font.pixelSize: 12
                rightPadding: 8
            }
            ToolButton {
                objectName: "fullScreenButton"
                glyph: roomWindow.fullScreen ? "退出全屏" : "全屏"
                width: fullScreenText.implicitWidth + 16; height: 32
                onClicked: roomWindow.toggleFullScreen()
                Text { id: fullScreenText; visible: false; text: parent.glyph; font.pixelSize: 15 }
            }
            ToolButton {
                objectName: "closeButton"
                glyph: "✕"
                width: 32; height: 32
                onClicked: liveRoom.leave()
            }
        }
    }

    // ---- left: the tools ----
    Rectangle {
        id: toolColumn
        objectName: "toolColumn"
        visible: !liveRoom.listener
        y: titleHeight
        width: leftColumn; height: parent.height - titleHeight
        color: "#ffffff"
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: "#E1E7EF" }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 8
            enabled: roomWindow.mayDraw
            ToolButton {
                objectName: "penButton"
                width: roomWindow.buttonSize; height: roomWindow.buttonSize
                glyph: "✎"
                chosen: roomWindow.tool === 1 && roomWindow.mayDraw
                onClicked: { roomWindow.tool = 1; trailBoard.setPenColor(roomWindow.penColor) }
            }
            Repeater {
                model: [{ index: 0, color: "#000000" }, { index: 1, color: "#ff0000" }, { index: 3, color: "#00aeef" },
                    { index: 6, color: "#84c000" }]
                ToolButton {
                    objectName: "colour" + modelData.index
                    width: roomWindow.buttonSize; height: roomWindow.buttonSize
                    swatch: modelData.color
                    chosen: roomWindow.tool === 1 && roomWindow.penColor === modelData.index && roomWindow.mayDraw
                    onClicked: {
                        roomWindow.tool = 1
                        roomWindow.penColor = modelData.index
                        trailBoard.setPenColor(modelData.index)
                    }
                }
            }
            ToolButton {
                objectName: "eraserButton"
                width: roomWindow.buttonSize; height: roomWindow.buttonSize
                glyph: "⌫"
                chosen: roomWindow.tool === 2 && roomWindow.mayDraw
                onClicked: { roomWindow.tool = 2; trailBoard.setCursorShapeTypes(1) }
            }
            ToolButton {
                objectName: "undoButton"
                width: roomWindow.buttonSize; height: roomWindow.buttonSize
                glyph: "↶"
                onClicked: trailBoard.undo()
            }
        }
        Text {
            anchors.bottom: parent.bottom; anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: liveRoom.lessonOver ? "课程已结束" : roomWindow.mayDraw ? "可以书写" : "等待老师授权"
            font.pixelSize: 11
            color: roomWindow.mayDraw ? "#2F80ED" : "#8A98AB"
        }
    }

    // ---- middle: the board ----
    Item {
        id: middle
        x: toolColumn.visible ? leftColumn : 0
        y: titleHeight
        width: parent.width - x - rightColumn
        height: parent.height - titleHeight
        Rectangle {
            id: boardFrame
            width: midWidth
            height: midHeight
            anchors.centerIn: parent
            color: "#ffffff"
            border.color: "#E1E7EF"
            TrailBoard {
                id: trailBoard
                objectName: "trailBoard"
                anchors.fill: parent
                enabled: roomWindow.mayDraw
                onSigPromptInterface: if (interfaces === "62" && roomWindow.mayDraw) setPenColor(roomWindow.penColor)
            }
        }
    }

    // ---- right: video and who is here ----
    Rectangle {
        id: videoColumn
        objectName: "videoColumn"
        x: parent.width - width
        y: titleHeight
        width: rightColumn; height: parent.height - titleHeight
        color: "#ffffff"
        Rectangle { width: 1; height: parent.height; color: "#E1E7EF" }
        Column {
            x: 10; y: 10
            width: parent.width - 20
            spacing: 8
            VideoTile {
                id: teacherTile
                renderName: "teacherVideo"
                width: parent.width; height: Math.round(width * 3 / 4)
                uid: mediaChannel.teacherId
                name: liveRoom.teacherName !== "" ? liveRoom.teacherName : "老师"
                online: roomWindow.rosterEntry(liveRoom.teacherId).online === true
                camera: roomWindow.rosterEntry(liveRoom.teacherId).camera !== false
                microphone: roomWindow.rosterEntry(liveRoom.teacherId).microphone !== false
                level: mediaChannel.levels[mediaChannel.teacherId] || 0
            }
            VideoTile {
                id: ownTile
                visible: !liveRoom.listener
                renderName: "ownVideo"
                width: parent.width; height: Math.round(width * 3 / 4)
                uid: "0"
                name: (liveRoom.selfName !== "" ? liveRoom.selfName : "我") + "（我）"
                online: liveRoom.online
                camera: mediaChannel.cameraOn
                microphone: mediaChannel.microphoneOn
                level: mediaChannel.levels["0"] || 0
            }
            Text { text: "课堂成员"; font.pixelSize: 13; font.bold: true; color: "#1F2D3D"; topPadding: 4 }
            Repeater {
                objectName: "roster"
                model: liveRoom.roster
                Row {
                    spacing: 6
                    Rectangle {
                        width: 8; height: 8; radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.online ? "#27AE60" : "#8A98AB"
                    }
                    Text {
                        text: modelData.name + (modelData.role === "teacher" ? "（老师）" : modelData.role === "self" ? "（我）" : "")
                        font.pixelSize: 12; color: "#5A6B80"
                    }
                }
            }
        }
        Rectangle {
            id: handsUpButton
            objectName: "handsUpButton"
            visible: liveRoom.handsUpAvailable
            enabled: liveRoom.lessonStarted && !liveRoom.lessonOver
            anchors.bottom: parent.bottom; anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40; height: 40; radius: 20
            color: !enabled ? "#E6ECF3" : liveRoom.handRaised ? "#D9822B" : "#2F80ED"
            Text {
                anchors.centerIn: parent
                text: liveRoom.handRaised ? "放下手" : "举手"
                color: "#ffffff"; font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: liveRoom.handRaised ? liveRoom.lowerHand() : liveRoom.raiseHand()
            }
        }
    }

    function rosterEntry(id) {
        var list = liveRoom.roster
        for (var i = 0; i < list.length; ++i) {
            if (list[i].id === id)
                return list[i]
        }
        return {}
    }

    // ---- the tip bar ----
    Rectangle {
        id: tipBar
        objectName: "tipBar"
        property string text: ""
        visible: text !== ""
        anchors.horizontalCenter: middle.horizontalCenter
        y: titleHeight + 12
        z: 10
        width: tipText.implicitWidth + 40; height: 36; radius: 18
        color: "#CC1F2D3D"
        function show(message) {
            text = message
            tipTimer.restart()
        }
        Text {
            id: tipText
            anchors.centerIn: parent
            text: tipBar.text
            color: "#ffffff"; font.pixelSize: 14
        }
        Timer {
            id: tipTimer
            interval: 4000
            onTriggered: if (!liveRoom.lessonOver) tipBar.text = ""
        }
    }
    Connections {
        target: liveRoom
        function onPrompt(text) { tipBar.show(text) }
        function onRouteChanged() {
            if (mediaChannel.started)
                Qt.callLater(function() { mediaChannel.changeChanncel() })
        }
    }

    // ---- the lesson's audio and video ----
    ExternalCallChanncel {
        id: mediaChannel
        objectName: "mediaChannel"
        property bool started: false
        property var levels: ({})
        // A listener sees and hears, and never sends.
        property bool microphoneOn: !liveRoom.listener
        property bool cameraOn: !liveRoom.listener
        onSigAudioVolumeIndication: {
            var next = levels
            next[String(uid)] = totalVolume
            levels = next
        }
        onSigAisleFinished: {
            closeAudio(microphoneOn ? "1" : "0")
            closeVideo(cameraOn ? "1" : "0")
        }
        onCreateRoomFail: tipBar.show("加入音视频通道失败，请退出重试")
    }
    Connections {
        target: liveRoom
        function onLessonStartedChanged() {
            if (mediaChannel.started || !liveRoom.lessonStarted)
                return
            mediaChannel.started = true
            // Out of the room handler's call: building the route waits for answers.
            Qt.callLater(function() { mediaChannel.initVideoChancel() })
        }
    }
}
