import QtQuick 2.12

// Shown the first time an exercise is started on this account: how it works.
Rectangle {
    id: tip
    signal sigStartExercise()
    visible: false
    width: 360; height: 236; radius: 10
    color: "#ffffff"; border.color: "#E1E7EF"
    Column {
        x: 28; y: 24; spacing: 10; width: parent.width - 56
        Text { text: "已发给学生开始练题"; font.pixelSize: 17; font.bold: true; color: "#1F2D3D" }
        Text { text: "1、每次可练习一题"; font.pixelSize: 14; color: "#5A6B80" }
        Text { width: parent.width; wrapMode: Text.Wrap; text: "2、学生做完提交后，就可以批改并讲解题目了"; font.pixelSize: 14; color: "#5A6B80" }
        Text { text: "3、您可以随时强制停止练习"; font.pixelSize: 14; color: "#5A6B80" }
    }
    Rectangle {
        objectName: "tipExerciseOk"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 20 }
        width: 120; height: 36; radius: 18; color: "#2F80ED"
        Text { anchors.centerIn: parent; text: "知道了"; color: "#ffffff"; font.pixelSize: 15 }
        MouseArea { anchors.fill: parent; onClicked: { tip.visible = false; tip.sigStartExercise() } }
    }
}
