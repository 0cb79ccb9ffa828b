import QtQuick 2.15
import "../components"
import "../js/LessonRules.js" as Rules

// "网络环境设置": production or a test stage; confirming restarts the client.
KeDialog {
    id: dialog
    objectName: "environmentDialog"
    property string debugStage: ""
    property int selectedRow: 0
    signal chosen(int type, string stage)
    title: "网络环境设置"
    cardHeight: 330
    cardWidth: 380

    function prepare(stage) {
        debugStage = stage
        var s = Rules.environmentSelection(stage)
        selectedRow = s.row
        custom.text = s.custom
    }
    readonly property var choice: Rules.environmentChoice(selectedRow, custom.text)
    readonly property bool changed: custom.text.trim() !== "" ? custom.text.trim() !== debugStage
                                                             : Rules.environmentSelection(debugStage).row !== selectedRow

    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: Rules.environments
            Rectangle {
                width: parent.width; height: 34; radius: 6
                color: dialog.selectedRow === index && custom.text === "" ? "#EEF5FE" : "transparent"
                border.color: dialog.selectedRow === index && custom.text === "" ? "#2F80ED" : "#E1E7EF"
                Text { anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter; text: modelData.text; font.pixelSize: 14; color: "#1F2D3D" }
                MouseArea { anchors.fill: parent; onClicked: { dialog.selectedRow = index; custom.text = "" } }
            }
        }
        KeInput { id: custom; objectName: "stageField"; width: parent.width; height: 36; placeholder: "其他环境名称，如 sit01" }
    }
    KeButton {
        objectName: "environmentConfirm"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: 120
        visible: dialog.changed
        text: "确定"
        onClicked: { dialog.visible = false; dialog.chosen(dialog.choice.type, dialog.choice.stage) }
    }
}
