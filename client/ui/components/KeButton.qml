import QtQuick 2.15

// The product's button: filled (primary) or outlined.
Rectangle {
    id: button
    property alias text: label.text
    property bool primary: true
    property bool enabled: true
    property int fontSize: 15
    signal clicked()

    implicitWidth: label.implicitWidth + 48
    implicitHeight: 40
    radius: height / 2
    opacity: enabled ? 1.0 : 0.45
    color: primary ? (area.pressed ? "#1E6FD9" : area.containsMouse ? "#4A90F0" : "#2F80ED")
                   : (area.containsMouse ? "#EEF5FE" : "white")
    border.width: primary ? 0 : 1
    border.color: "#2F80ED"

    Text {
        id: label
        anchors.centerIn: parent
        color: button.primary ? "white" : "#2F80ED"
        font.pixelSize: button.fontSize
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
