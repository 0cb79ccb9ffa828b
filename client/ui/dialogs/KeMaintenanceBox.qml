import QtQuick 2.15
import "../components"

// The hidden maintenance entry: the access code opens the environment dialog.
KeDialog {
    id: dialog
    objectName: "maintenanceBox"
    property string message: ""
    signal granted()
    title: "请输入密码"
    cardHeight: 220
    cardWidth: 340
    onVisibleChanged: if (visible) { field.text = ""; message = ""; field.input.forceActiveFocus() }
    onClosed: field.text = ""
    function tryCode() {
        var ok = field.text === "qtrelvo"
        field.text = ""
        if (ok) { message = ""; visible = false; granted() }
        else message = "请您输入正确的密码!"
    }
    Column {
        width: parent.width
        spacing: 10
        KeInput { id: field; objectName: "maintenanceField"; width: parent.width; password: true; onAccepted: dialog.tryCode() }
        Text { objectName: "maintenanceMessage"; height: 16; text: dialog.message; color: "#EB5757"; font.pixelSize: 13 }
        KeButton { width: parent.width; text: "确定"; onClicked: dialog.tryCode() }
    }
}
