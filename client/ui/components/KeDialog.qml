import QtQuick 2.15

// A modal card over the window: a dimmed backdrop that swallows clicks, and a
// white card with an optional title and close mark.
Rectangle {
    id: dialog
    property string title: ""
    property bool closable: true
    property real cardWidth: 420
    property real cardHeight: 240
    default property alias content: body.data
    signal closed()

    function open() { visible = true }
    function close() { visible = false; closed() }

    anchors.fill: parent
    visible: false
    color: "#66000000"
    radius: 12
    z: 50
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(dialog.cardWidth, dialog.width - 40)
        height: Math.min(dialog.cardHeight, dialog.height - 40)
        radius: 10
        color: "white"
        Text {
            id: titleText
            visible: dialog.title !== ""
            anchors.top: parent.top
            anchors.topMargin: 18
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.title
            font.pixelSize: 17
            font.bold: true
            color: "#1F2D3D"
        }
        Text {
            visible: dialog.closable
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            text: "×"
            color: "#8A98AB"
            font.pixelSize: 15
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: dialog.close() }
        }
        Item {
            id: body
            anchors.fill: parent
            anchors.topMargin: dialog.title !== "" ? 52 : 20
            anchors.margins: 20
        }
    }
}
