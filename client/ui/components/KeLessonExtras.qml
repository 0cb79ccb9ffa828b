import QtQuick 2.15
import "../js/LessonRules.js" as Rules

// The buttons a lesson row shows besides courseware and entering: the trial
// lesson report and the evaluation of a Q&A lesson.
Row {
    id: extras
    property var row: ({})
    property var appWindow
    property real buttonHeight: 32
    spacing: 8
    KeButton {
        objectName: "reportButton"
        visible: Number(extras.row.hasReport) === 1
        primary: false; text: "试听课报告"; fontSize: 13; height: extras.buttonHeight
        onClicked: Qt.openUrlExternally(Rules.reportUrl(URL_ClassroomReport, extras.row.lessonId))
    }
    KeButton {
        objectName: "evaluateButton"
        visible: Number(extras.row.lessonType) === 2
        enabled: Rules.canEvaluate(extras.row)
        primary: false; text: "评价"; fontSize: 13; height: extras.buttonHeight
        onClicked: if (extras.appWindow) extras.appWindow.showEvaluateView(String(extras.row.lessonId))
    }
}
