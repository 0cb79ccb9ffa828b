import QtQuick 2.12
import QtQuick.Window 2.12
import TrailBoard 1.0
import KeCloudClassManagerAdapter 1.0
import KeHomeWorkManagerAdapter 1.0

// The classroom window's first document. The board, the tool columns and the
// video column take the places the start-up computed for them.
Window {
    id: roomWindow
    visible: true
    width: fullWidths
    height: fullHeights
    color: "#f3f3f3"
    title: "roomview"

    property alias trailBoard: trailBoard

    // The lesson's recorded board is replayed first (start-up fetched it
    // already), then the room is entered live.
    Component.onCompleted: {
        cloudClass.getLessonList()
        trailBoard.setAllTrails(cloudClass.getLessonWriteTrail(""))
        trailBoard.setChangeOldIpToNew()
    }
    onClosing: trailBoard.disconnectSocket(false)

    KeCloudClassManagerAdapter {
        id: cloudClass
    }

    // For the homework screens; the window itself asks it nothing.
    KeHomeWorkManagerAdapter {
        id: homeworkManager
    }

    Rectangle {
        id: leftColumn
        x: 0
        y: 0
        width: leftWidth
        height: leftHeight
        color: "#ffffff"

        Rectangle {
            x: leftWidthX
            y: leftWidthY
            width: leftMidWidth
            height: leftMidHeight
            radius: 6
            color: "#eef2f7"
        }
    }

    Rectangle {
        id: board
        x: midWidthX
        y: midHeightY
        width: midWidth / 0.82
        height: midHeight / 0.82
        color: "#ffffff"
        border.color: "#d8dde6"

        // A long picture is shown one board at a time: the window at the
        // current offset (in board heights) comes from the viewport.
        property real longOffset: 0
        property real longHeight: 0
        property bool longShown: false
        readonly property real maxOffset: Math.max(0, longHeight / midHeight - 1)

        function scrollLong(offset) {
            longOffset = Math.max(0, Math.min(maxOffset, offset))
            trailBoard.getOffSetImage(0, longOffset, 1)
        }

        // The page's background picture, under the strokes.
        Image {
            id: background
            objectName: "background"
            anchors.fill: parent
            fillMode: board.longShown ? Image.Stretch : Image.PreserveAspectFit
            asynchronous: !board.longShown
            cache: false
        }

        TrailBoard {
            id: trailBoard
            objectName: "trailBoard"
            anchors.fill: parent
            onSigSendUrl: {
                board.longShown = isLongImg
                board.longOffset = 0
                if (isLongImg)
                    trailBoard.getOffsetImage(urls, 0)
                else
                    background.source = urls
            }
        }

        Connections {
            target: getOffSetImage
            function onReShowOffsetImage(width, height) {
                board.longShown = width > 0
                // A new name each time, so the page does not take the last
                // window from its image cache.
                background.source = "image://offsetImage/" + Math.random()
            }
            function onSigCurrentImageHeight(imageHeight) {
                board.longHeight = imageHeight
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            enabled: board.longShown
            onWheel: board.scrollLong(board.longOffset - wheel.angleDelta.y / 120 * 0.25)
        }

        // The scroll bar of a picture taller than the board.
        Rectangle {
            objectName: "longScrollBar"
            visible: board.longShown && board.longHeight > midHeight
            anchors.right: parent.right
            anchors.rightMargin: 3
            width: 6
            radius: 3
            color: "#9aa3b2"
            opacity: 0.8
            height: Math.max(24, parent.height * midHeight / Math.max(board.longHeight, 1))
            y: board.maxOffset > 0 ? (parent.height - height) * board.longOffset / board.maxOffset : 0
        }

        Text {
            anchors.centerIn: parent
            text: lessonIsFinished ? "课程已结束" : ""
            color: "#9aa3b2"
            font.pixelSize: 18
        }
    }

    Rectangle {
        id: videoColumn
        x: rightWidthX
        y: rightWidthY
        width: rightWidth
        height: rightHeight
        color: "#ffffff"
    }
}
