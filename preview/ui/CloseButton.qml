import QtQuick 2.15

// A round close button with a drawn cross.
Rectangle {
    id: button
    property real size: 32
    property color crossColor: "white"
    signal clicked()
    width: size; height: size
    radius: size / 2
    color: mouse.containsMouse ? "#33ffffff" : "transparent"
    Repeater {
        model: [45, -45]
        Rectangle {
            anchors.centerIn: parent
            width: button.size * 0.5; height: Math.max(2, button.size / 14)
            radius: height / 2
            color: button.crossColor
            rotation: modelData
        }
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; onClicked: button.clicked() }
}
