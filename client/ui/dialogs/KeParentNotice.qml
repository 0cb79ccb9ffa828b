import QtQuick 2.15
import "../components"

// Shown once to a parent: they can sit in on lessons.
KeDialog {
    id: dialog
    objectName: "parentNotice"
    signal acknowledged()
    closable: false
    cardHeight: 180
    cardWidth: 380
    Text { anchors.horizontalCenter: parent.horizontalCenter; y: 18; text: "在孩子上课时，您可以进入教室旁听"; font.pixelSize: 16; color: "#1F2D3D" }
    KeButton { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; width: 120; text: "知道了"; onClicked: { dialog.visible = false; dialog.acknowledged() } }
}
