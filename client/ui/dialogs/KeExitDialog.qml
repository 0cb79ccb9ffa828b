import QtQuick 2.15
import "../components"

// "您确认要退出吗?": quitting (close button) or logging out (settings menu).
KeDialog {
    id: dialog
    objectName: "exitDialog"
    property bool logout: false
    signal confirmed(bool logout)
    cardHeight: 190
    cardWidth: 360
    Text { anchors.horizontalCenter: parent.horizontalCenter; y: 16; text: "您确认要退出吗?"; font.pixelSize: 17; color: "#1F2D3D" }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 16
        KeButton { width: 110; primary: false; text: "取消"; onClicked: dialog.visible = false }
        KeButton { objectName: "exitConfirmButton"; width: 110; text: "确定"; onClicked: { dialog.visible = false; dialog.confirmed(dialog.logout) } }
    }
}
