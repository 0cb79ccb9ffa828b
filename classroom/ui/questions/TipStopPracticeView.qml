import QtQuick 2.12

// Asks before an exercise the student has not finished is stopped.
Rectangle {
    id: tip
    signal sigStopExercise(bool status)
    visible: false
    width: 340; height: 170; radius: 10
    color: "#ffffff"; border.color: "#E1E7EF"
    Text {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 40 }
        text: "学生还未完成,确认需要停止练习吗?"; font.pixelSize: 16; color: "#1F2D3D"
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 22 }
        spacing: 20
        Rectangle {
            objectName: "stopCancel"
            width: 110; height: 36; radius: 18; color: "#ffffff"; border.color: "#8A98AB"
            Text { anchors.centerIn: parent; text: "取消"; color: "#5A6B80"; font.pixelSize: 15 }
            MouseArea { anchors.fill: parent; onClicked: { tip.visible = false; tip.sigStopExercise(false) } }
        }
        Rectangle {
            objectName: "stopConfirm"
            width: 110; height: 36; radius: 18; color: "#EB5757"
            Text { anchors.centerIn: parent; text: "确认"; color: "#ffffff"; font.pixelSize: 15 }
            MouseArea { anchors.fill: parent; onClicked: { tip.visible = false; tip.sigStopExercise(true) } }
        }
    }
}
