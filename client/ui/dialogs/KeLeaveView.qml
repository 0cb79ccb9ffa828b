import QtQuick 2.15
import "../components"
import "../js/LessonRules.js" as Rules

// Asking for leave from the lesson list: the rules once, then the step the
// remaining free leaves call for, the reason, and the result.
KeDialog {
    id: dialog
    objectName: "leaveView"
    property var accountMgr
    property string lessonId: ""
    property var state: ({})
    property string step: "confirm"   // rules, usedUp, confirm, reason, success
    property bool rulesShown: false
    signal rulesAcknowledged()
    signal succeeded()
    title: "请假"
    cardHeight: 300
    cardWidth: 420

    function start(id, countdownLines, rulesAlreadyShown) {
        lessonId = id
        reason.text = ""
        state = Rules.leaveStep(accountMgr.getLeaveLastCount(), countdownLines)
        rulesShown = rulesAlreadyShown
        step = rulesShown ? state.step : "rules"
        visible = true
    }

    Column {
        visible: dialog.step === "rules"
        width: parent.width
        spacing: 6
        Text { width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 13; color: "#1F2D3D"; text: "• 学员如需请假，请提前24小时" + "提交请假申请。" }
        Text { width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 13; color: "#1F2D3D"; text: "• 学员在距离上课不足24小时提" + "交请假，如剩余免费次数大于零" + "则请假不扣课时数，如免费次数" + "用完则扣除本次请假课程的课时数。" }
        Text { width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 13; color: "#1F2D3D"; text: "• 请假后，如需销假，请及时联系班主任或任课老师。" }
    }
    Text {
        objectName: "leaveText"
        visible: dialog.step === "usedUp" || dialog.step === "confirm" || dialog.step === "success"
        width: parent.width
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 15
        color: "#1F2D3D"
        text: dialog.step === "usedUp" ? "您的免费请假次数已用" + "完，如请假将扣除本次" + "课程课时数，是否还要" + "继续请假？"
            : dialog.step === "confirm" ? Rules.leaveConfirmText(dialog.state)
            : dialog.state.usedUp ? "您已经请假成功，系统已扣除本次课时数" : "您已经请假成功，请联系班主任安排补课时间！"
    }
    Column {
        visible: dialog.step === "reason"
        width: parent.width
        spacing: 6
        Text { text: "请假原因"; font.pixelSize: 14; color: "#1F2D3D" }
        Rectangle {
            width: parent.width; height: 90; radius: 6; border.color: "#D6DCE5"
            TextEdit {
                id: reason
                objectName: "leaveReason"
                anchors.fill: parent; anchors.margins: 8
                wrapMode: TextEdit.Wrap; font.pixelSize: 14
                onTextChanged: {
                    var cut = Rules.cutReason(text)
                    if (cut !== text) { text = cut; cursorPosition = text.length }
                }
            }
        }
        Text { anchors.right: parent.right; text: reason.text.length + "/50"; font.pixelSize: 12; color: "#8A98AB" }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 16
        KeButton {
            visible: dialog.step === "usedUp" || dialog.step === "confirm"
            width: 110; primary: false; text: "取消"; onClicked: dialog.visible = false
        }
        KeButton {
            objectName: "leaveNext"
            width: 110
            text: dialog.step === "rules" ? "知道了" : "确定"
            enabled: dialog.step !== "reason" || reason.text.trim().length > 0
            onClicked: {
                if (dialog.step === "rules") {
                    dialog.rulesShown = true
                    dialog.rulesAcknowledged()
                    dialog.step = dialog.state.step
                } else if (dialog.step === "usedUp" || dialog.step === "confirm") {
                    dialog.step = "reason"
                } else if (dialog.step === "reason") {
                    if (dialog.accountMgr.insertLeave(dialog.lessonId, reason.text) === 1)
                        dialog.step = "success"
                    else
                        dialog.visible = false
                } else {
                    dialog.visible = false
                    dialog.succeeded()
                }
            }
        }
    }
}
