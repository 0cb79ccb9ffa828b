import QtQuick 2.15
import "../components"

// "您确认要退出吗？": leaving a small-class web classroom for another entry.
KeDialog {
    id: dialog
    objectName: "miniLeaveDialog"
    property int entry: -1
    signal confirmed(int entry)
    cardHeight: 190
    cardWidth: 360
    Text { anchors.horizontalCenter: parent.horizontalCenter; y: 16; text: "您确认要退出吗？"; font.pixelSize: 17; color: "#1F2D3D" }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 16
        KeButton { width: 110; primary: false; text: "取消"; onClicked: dialog.visible = false }
        KeButton { objectName: "miniLeaveConfirm"; width: 110; text: "确定"; onClicked: { dialog.visible = false; dialog.confirmed(dialog.entry) } }
    }
}
