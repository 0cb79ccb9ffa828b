import QtQuick 2.15
import KeLessonManagerAdapter 1.0
import "../components"

// "答疑课课后评价": two yes/no questions after a Q&A lesson.
KeDialog {
    id: dialog
    objectName: "evaluateView"
    property string lessonId: ""
    property int answerOne: -1
    property int answerTwo: -1
    signal refreshData()
    title: "答疑课课后评价"
    cardHeight: 300
    cardWidth: 440
    function start(id) { lessonId = id; answerOne = -1; answerTwo = -1; visible = true }

    KeLessonManagerAdapter {
        id: lessonMgr
        onSigLessonRefresh: refreshTimer.restart()
    }
    Timer { id: refreshTimer; interval: 2000; onTriggered: dialog.refreshData() }

    Column {
        width: parent.width
        spacing: 10
        Text { text: "1、本次答疑课是否解决了您的问题"; font.pixelSize: 14; color: "#1F2D3D" }
        Row {
            spacing: 16
            KeButton { objectName: "answerOneYes"; width: 70; height: 30; fontSize: 13; text: "是"; primary: dialog.answerOne === 1; onClicked: dialog.answerOne = dialog.answerOne === 1 ? -1 : 1 }
            KeButton { objectName: "answerOneNo"; width: 70; height: 30; fontSize: 13; text: "否"; primary: dialog.answerOne === 0; onClicked: dialog.answerOne = dialog.answerOne === 0 ? -1 : 0 }
        }
        Text { text: "2、下次答疑课是否还希望这位老师给您进行答疑"; font.pixelSize: 14; color: "#1F2D3D" }
        Row {
            spacing: 16
            KeButton { objectName: "answerTwoYes"; width: 70; height: 30; fontSize: 13; text: "是"; primary: dialog.answerTwo === 1; onClicked: dialog.answerTwo = dialog.answerTwo === 1 ? -1 : 1 }
            KeButton { objectName: "answerTwoNo"; width: 70; height: 30; fontSize: 13; text: "否"; primary: dialog.answerTwo === 0; onClicked: dialog.answerTwo = dialog.answerTwo === 0 ? -1 : 0 }
        }
    }
    KeButton {
        objectName: "evaluateSubmit"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: 120
        text: "提交"
        enabled: dialog.answerOne >= 0 && dialog.answerTwo >= 0
        onClicked: {
            lessonMgr.setSendEvaluateContent(parseInt(dialog.lessonId, 10), 1, dialog.answerOne, 2, dialog.answerTwo)
            dialog.visible = false
        }
    }
}
