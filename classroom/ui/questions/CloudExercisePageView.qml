import QtQuick 2.12
import "../js/roomrules.js" as Rules

// The bar under the board: previous, the page field with "/ total", "跳转",
// next, and the exercise start/stop button. Pages are numbered from 1 here
// and signalled as zero-based indexes.
Rectangle {
    id: bar
    property int currentPage: 1
    property int totalPage: 1
    property bool startButtonVisible: false
    property bool exercising: false
    // After each press the buttons rest briefly, so a double click is one step.
    property bool resting: false
    property int restInterval: 100
    // Off while a stopped exercise waits for the student's work.
    property bool waitingForWork: false
    readonly property bool buttonsEnabled: !resting && !waitingForWork

    signal sigStartExercise(string status)
    signal sigPage(string status, int pages)
    signal sigJumpPage(int pages)
    signal sigTipPage(string message)
    signal sigRecoverPage()

    height: 48
    radius: 24
    color: "#ffffff"
    border.color: "#E1E7EF"
    width: row.width + 32

    function rest() {
        resting = true
        restTimer.restart()
    }
    function previous() {
        var r = Rules.previousPage(currentPage, totalPage)
        sigRecoverPage()
        rest()
        sigPage("pre", r.index)
        if (r.tip !== "")
            sigTipPage(r.tip)
    }
    function next() {
        var r = Rules.nextPage(currentPage, totalPage)
        sigRecoverPage()
        rest()
        sigPage("next", r.index)
        if (r.tip !== "")
            sigTipPage(r.tip)
    }
    function jump(typed) {
        var r = Rules.jumpPage(typed, totalPage)
        sigRecoverPage()
        rest()
        pageField.text = String(r.index + 1)
        sigJumpPage(r.index)
        if (r.tip !== "")
            sigTipPage(r.tip)
    }

    Timer { id: restTimer; interval: bar.restInterval; onTriggered: bar.resting = false }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            objectName: "prePageButton"
            width: 34; height: 34; radius: 17
            readonly property bool active: bar.buttonsEnabled && bar.currentPage > 1
            color: active ? "#EEF5FE" : "#F5F7FA"
            Text { anchors.centerIn: parent; text: "‹"; font.pixelSize: 24; color: parent.active ? "#2F80ED" : "#C3CCD8" }
            MouseArea { anchors.fill: parent; enabled: parent.active; onClicked: bar.previous() }
        }
        Rectangle {
            width: 52; height: 30; radius: 4
            anchors.verticalCenter: parent.verticalCenter
            border.color: pageField.activeFocus ? "#2F80ED" : "#E1E7EF"
            TextInput {
                id: pageField
                objectName: "pageField"
                anchors.fill: parent
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                validator: IntValidator { bottom: 0; top: 9999 }
                text: String(bar.currentPage)
                font.pixelSize: 15; color: "#1F2D3D"
                onAccepted: bar.jump(text)
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "/ " + bar.totalPage
            font.pixelSize: 15; color: "#5A6B80"
        }
        Rectangle {
            objectName: "jumpButton"
            width: 56; height: 30; radius: 15
            anchors.verticalCenter: parent.verticalCenter
            color: bar.buttonsEnabled ? "#2F80ED" : "#A9C8F5"
            Text { anchors.centerIn: parent; text: "跳转"; color: "#ffffff"; font.pixelSize: 14 }
            MouseArea { anchors.fill: parent; enabled: bar.buttonsEnabled; onClicked: bar.jump(pageField.text) }
        }
        Rectangle {
            objectName: "nextPageButton"
            width: 34; height: 34; radius: 17
            color: bar.buttonsEnabled ? "#EEF5FE" : "#F5F7FA"
            Text { anchors.centerIn: parent; text: "›"; font.pixelSize: 24; color: bar.buttonsEnabled ? "#2F80ED" : "#C3CCD8" }
            MouseArea { anchors.fill: parent; enabled: bar.buttonsEnabled; onClicked: bar.next() }
        }
        Rectangle {
            objectName: "startExerciseButton"
            visible: bar.startButtonVisible
            width: 92; height: 32; radius: 16
            anchors.verticalCenter: parent.verticalCenter
            color: bar.exercising ? "#EB5757" : "#27AE60"
            opacity: bar.buttonsEnabled ? 1 : 0.5
            Text { anchors.centerIn: parent; text: bar.exercising ? "停止练习" : "开始练习"; color: "#ffffff"; font.pixelSize: 14 }
            MouseArea {
                anchors.fill: parent
                enabled: bar.buttonsEnabled
                onClicked: bar.sigStartExercise(bar.exercising ? "stop" : "start")
            }
        }
    }
}
