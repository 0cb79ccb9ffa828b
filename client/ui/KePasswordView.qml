import QtQuick 2.15
import "components"

// Changing the password: the current one must be the one of this login.
Rectangle {
    id: passwordView
    objectName: "passwordView"

    property var accountMgr
    property string loginPassword: ""
    property string message: ""
    // Open or closed; the backdrop around the view follows it.
    property bool opened: false
    signal closed()

    radius: 12
    color: "white"
    border.color: "#E1E7EF"
    visible: opened

    function open(currentPassword) {
        loginPassword = currentPassword
        oldField.text = currentPassword
        newField.text = ""
        confirmField.text = ""
        message = ""
        opened = true
        oldField.input.forceActiveFocus()
    }
    function close() {
        opened = false
        closed()
    }

    function submit() {
        if (oldField.text !== loginPassword) {
            message = "当前密码不正确"
            return
        }
        if (newField.text.length === 0) {
            message = "请输入新密码"
            return
        }
        if (confirmField.text.length === 0) {
            message = "请再次输入新密码"
            return
        }
        if (newField.text !== confirmField.text) {
            message = "再次输入密码不一致!"
            return
        }
        message = ""
        close()
        accountMgr.updatePassword(oldField.text, newField.text)
    }

    Text {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        text: "×"
        color: "#8A98AB"
        font.pixelSize: 16
        MouseArea { objectName: "passwordCloseArea"; anchors.fill: parent; anchors.margins: -6; onClicked: passwordView.close() }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: 12
        Text { text: "修改密码"; color: "#1F2D3D"; font.pixelSize: 20; font.bold: true }
        KeInput { id: oldField; objectName: "oldPasswordField"; width: parent.width; placeholder: "当前密码"; password: true; onEdited: passwordView.message = "" }
        KeInput { id: newField; objectName: "newPasswordField"; width: parent.width; placeholder: "新密码"; password: true; onEdited: passwordView.message = "" }
        KeInput {
            id: confirmField
            objectName: "confirmPasswordField"
            width: parent.width
            placeholder: "再次输入新密码"
            password: true
            onAccepted: passwordView.submit()
            onEdited: passwordView.message = ""
        }
        Text {
            objectName: "passwordMessage"
            height: 18
            text: passwordView.message
            color: "#EB5757"
            font.pixelSize: 13
        }
        KeButton { objectName: "passwordSubmitButton"; width: parent.width; text: "确 定"; onClicked: passwordView.submit() }
    }
}
