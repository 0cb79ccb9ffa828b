import QtQuick 2.15

// A rounded text field with a placeholder; `password` hides the text.
Rectangle {
    id: field
    property alias text: input.text
    property alias input: input
    property string placeholder: ""
    property bool password: false
    signal accepted()
    signal edited()     // changed by the user, not by a binding or a script

    implicitHeight: 42
    radius: 6
    color: "white"
    border.width: 1
    border.color: input.activeFocus ? "#2F80ED" : "#D6DCE5"

    TextInput {
        id: input
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 15
        color: "#1F2D3D"
        clip: true
        selectByMouse: true
        echoMode: field.password ? TextInput.Password : TextInput.Normal
        onAccepted: field.accepted()
        onTextEdited: field.edited()
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        visible: input.text.length === 0
        text: field.placeholder
        color: "#A0AAB8"
        font.pixelSize: 15
    }
}
