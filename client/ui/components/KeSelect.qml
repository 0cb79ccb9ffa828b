import QtQuick 2.15

// A drop-down choice in the style of KeInput: the chosen text and an arrow;
// a click opens the list of choices under it.
Rectangle {
    id: select
    property var model: []
    property int currentIndex: 0
    readonly property string currentText: model.length > currentIndex && currentIndex >= 0 ? String(model[currentIndex]) : ""
    readonly property alias label: label
    property alias opened: popup.visible
    signal activated(int index)

    // Wide enough for the longest choice.
    implicitWidth: Math.max(label.implicitWidth, widest.width) + 14 + 30
    implicitHeight: 42
    radius: 6
    color: "white"
    border.width: 1
    border.color: popup.visible || area.containsMouse ? "#2F80ED" : "#D6DCE5"
    z: popup.visible ? 20 : 0

    function choose(index) {
        popup.visible = false
        if (index === currentIndex)
            return
        currentIndex = index
        activated(index)
    }

    TextMetrics {
        id: widest
        font: label.font
        text: {
            var longest = ""
            for (var i = 0; i < select.model.length; ++i)
                if (String(select.model[i]).length > longest.length)
                    longest = String(select.model[i])
            return longest
        }
    }
    Text {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: arrow.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: select.currentText
        color: "#1F2D3D"
        font.pixelSize: 14
        elide: Text.ElideRight
    }
    Text {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "▾"
        color: "#8A98AB"
        font.pixelSize: 12
    }
    MouseArea {
        id: area
        objectName: select.objectName + "Area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: popup.visible = !popup.visible
    }

    Rectangle {
        id: popup
        objectName: select.objectName + "Popup"
        visible: false
        y: select.height + 4
        width: select.width
        height: choices.height + 8
        radius: 6
        color: "white"
        border.color: "#E1E7EF"
        Column {
            id: choices
            y: 4
            width: parent.width
            Repeater {
                model: select.model
                Rectangle {
                    objectName: select.objectName + "Choice" + index
                    width: choices.width
                    height: 32
                    color: choiceArea.containsMouse ? "#EEF5FE" : "transparent"
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        font.pixelSize: 14
                        color: index === select.currentIndex ? "#2F80ED" : "#1F2D3D"
                    }
                    MouseArea { id: choiceArea; objectName: select.objectName + "ChoiceArea" + index; anchors.fill: parent; hoverEnabled: true; onClicked: select.choose(index) }
                }
            }
        }
    }
}
