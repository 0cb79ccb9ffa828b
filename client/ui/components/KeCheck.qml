import QtQuick 2.15

// A check box with its label; clicking either toggles it.
Item {
    id: check
    property bool checked: false
    property alias text: label.text
    signal toggled()

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(row.implicitHeight, 20)

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            width: 16; height: 16; radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: check.checked ? "#2F80ED" : "white"
            border.width: 1
            border.color: check.checked ? "#2F80ED" : "#B8C2D0"
            Text {
                anchors.centerIn: parent
                visible: check.checked
                text: "✓"
                color: "white"
                font.pixelSize: 12
            }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            color: "#5A6B80"
            font.pixelSize: 13
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: { check.checked = !check.checked; check.toggled() }
    }
}
