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

        // The page's background picture, under the strokes.
        Image {
            id: background
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }

        TrailBoard {
            id: trailBoard
            objectName: "trailBoard"
            anchors.fill: parent
            onSigSendUrl: background.source = urls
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
