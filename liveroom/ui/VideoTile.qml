import QtQuick 2.12
import VideoRender 1.0

// One person's video: the picture, the name and the states along the bottom,
// the speaker's level (0..8) at the right.
Rectangle {
    id: tile
    property string uid: ""
    property string name: ""
    property bool online: false
    property bool camera: true
    property bool microphone: true
    property int level: 0
    property alias render: render
    property string renderName: ""

    color: "#20242c"
    radius: 6
    clip: true

    VideoRender {
        id: render
        objectName: tile.renderName
        anchors.fill: parent
        imageId: tile.uid
    }
    Rectangle {
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        height: 24
        color: "#80000000"
        Row {
            x: 8; anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                width: 8; height: 8; radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: tile.online ? "#27AE60" : "#8A98AB"
            }
            Text {
                text: tile.name
                color: "#ffffff"; font.pixelSize: 12
                elide: Text.ElideRight
                width: Math.min(implicitWidth, tile.width - 110)
            }
            Text {
                text: (tile.camera ? "" : "摄像头关 ") + (tile.microphone ? "" : "麦克风关")
                color: "#F2C94C"; font.pixelSize: 11
            }
        }
        Row {
            objectName: tile.renderName + "Level"
            property int level: tile.level
            anchors.right: parent.right; anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Repeater {
                model: 8
                Rectangle {
                    width: 3; height: 4 + index
                    anchors.bottom: parent.bottom
                    color: index < tile.level ? "#99cc33" : "#60ffffff"
                }
            }
        }
    }
}
