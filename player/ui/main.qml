import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import KePlayerBoard 1.0

// The player's window: the title, the board over the courseware picture,
// what is missing, and the controls (play/pause, time line, speed, full screen).
Window {
    id: window
    objectName: "playerWindow"
    width: 1280
    height: 820
    minimumWidth: 800
    minimumHeight: 520
    visible: true
    color: "#F4F7FB"
    title: player.title !== "" ? player.title : "课程回放"
    // The board item has a property of the same name as the context property.
    readonly property QtObject lessonPlayer: player

    function clock(ms) {
        var s = Math.floor(ms / 1000)
        var m = Math.floor(s / 60)
        s = s % 60
        return (m < 10 ? "0" : "") + m + ":" + (s < 10 ? "0" : "") + s
    }
    function toggleFullScreen() {
        window.visibility = window.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 48
        color: "#2F80ED"
        Text {
            objectName: "titleText"
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter; right: pageText.left }
            text: window.title
            color: "white"
            font.pixelSize: 17
            elide: Text.ElideRight
        }
        Text {
            id: pageText
            anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
            text: player.pageCount > 0 ? "第 " + player.pageNumber + " / " + player.pageCount + " 页" : ""
            color: "#DCEBFF"
            font.pixelSize: 14
        }
    }

    Rectangle {
        id: noticeBar
        objectName: "noticeBar"
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: player.notice !== "" ? 32 : 0
        visible: height > 0
        color: "#FFF4E5"
        Text {
            objectName: "noticeText"
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            text: player.notice
            color: "#B7620B"
            font.pixelSize: 13
        }
    }

    Item {
        id: stage
        anchors { left: parent.left; right: parent.right; top: noticeBar.bottom; bottom: controls.top; margins: 16 }
        Rectangle {
            id: paper
            // The board keeps the classroom's 16:9.
            width: Math.min(stage.width, stage.height * 16 / 9)
            height: width * 9 / 16
            anchors.centerIn: parent
            color: "white"
            border.color: "#DCE3EC"
            clip: true
            Image {
                anchors.fill: parent
                source: player.background
                // As the classroom shows it: the whole picture, centred on the board.
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
            }
            KePlayerBoard {
                objectName: "playerBoard"
                anchors.fill: parent
                player: window.lessonPlayer
            }
        }
    }

    Rectangle {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 64
        color: "white"
        Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: "#E3E8EF" }

        Rectangle {
            id: playButton
            objectName: "playButton"
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            width: 40; height: 40; radius: 20
            color: playArea.pressed ? "#1E6FD9" : "#2F80ED"
            Canvas {
                id: playIcon
                anchors.centerIn: parent
                width: 16; height: 16
                property bool playing: player.playing
                onPlayingChanged: requestPaint()
                onPaint: {
                    var c = getContext("2d")
                    c.reset()
                    c.fillStyle = "white"
                    if (playing) {
                        c.fillRect(2, 1, 4, 14)
                        c.fillRect(10, 1, 4, 14)
                    } else {
                        c.beginPath(); c.moveTo(3, 1); c.lineTo(15, 8); c.lineTo(3, 15); c.closePath(); c.fill()
                    }
                }
            }
            MouseArea { id: playArea; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: player.toggle() }
        }
        Text {
            id: timeText
            objectName: "timeText"
            anchors { left: playButton.right; leftMargin: 14; verticalCenter: parent.verticalCenter }
            text: window.clock(player.position) + " / " + window.clock(player.duration)
            color: "#3A4A5C"
            font.pixelSize: 14
        }
        Slider {
            id: timeline
            objectName: "timeline"
            anchors { left: timeText.right; leftMargin: 14; right: speedRow.left; rightMargin: 14; verticalCenter: parent.verticalCenter }
            from: 0
            to: Math.max(1, player.duration)
            value: pressed ? value : player.position
            onMoved: player.seek(value)
        }
        Row {
            id: speedRow
            anchors { right: fullButton.left; rightMargin: 14; verticalCenter: parent.verticalCenter }
            spacing: 6
            Repeater {
                model: [1, 1.5, 2]
                Rectangle {
                    objectName: "speed" + modelData
                    width: 46; height: 28; radius: 14
                    readonly property bool chosen: player.speed === modelData
                    color: chosen ? "#2F80ED" : "white"
                    border.width: 1
                    border.color: "#2F80ED"
                    Text {
                        anchors.centerIn: parent
                        text: modelData + "x"
                        color: parent.chosen ? "white" : "#2F80ED"
                        font.pixelSize: 13
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: player.setSpeed(modelData) }
                }
            }
        }
        Rectangle {
            id: fullButton
            objectName: "fullScreenButton"
            anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
            width: 36; height: 28; radius: 4
            color: fullArea.containsMouse ? "#EEF5FE" : "white"
            border.color: "#2F80ED"
            Canvas {
                anchors.centerIn: parent
                width: 16; height: 12
                onPaint: {
                    var c = getContext("2d")
                    c.strokeStyle = "#2F80ED"
                    c.lineWidth = 2
                    c.beginPath()
                    c.moveTo(1, 4); c.lineTo(1, 1); c.lineTo(5, 1)
                    c.moveTo(11, 1); c.lineTo(15, 1); c.lineTo(15, 4)
                    c.moveTo(15, 8); c.lineTo(15, 11); c.lineTo(11, 11)
                    c.moveTo(5, 11); c.lineTo(1, 11); c.lineTo(1, 8)
                    c.stroke()
                }
            }
            MouseArea { id: fullArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: window.toggleFullScreen() }
        }
    }
    Shortcut { sequence: "Space"; onActivated: player.toggle() }
    Shortcut { sequence: "F11"; onActivated: window.toggleFullScreen() }
    Shortcut { sequence: "Esc"; onActivated: if (window.visibility === Window.FullScreen) window.visibility = Window.Windowed }
}
