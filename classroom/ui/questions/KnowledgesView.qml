import QtQuick 2.12
import "../js/roomrules.js" as Rules

// The answer-analysis panel: the correct answer, the knowledge points and the
// analysis of a question; for a composite question one numbered button per
// child question, the chosen child's analysis, and the choice told to the room.
Rectangle {
    id: panel
    property var question: ({})
    property var answers: []
    property var childQuestions: []
    property int childIndex: 0
    readonly property bool composite: Rules.intOf(question ? question.questionType : 0) === Rules.Composite
    readonly property var shown: composite ? (childQuestions.length > childIndex ? childQuestions[childIndex] : ({})) : question

    signal sigOpenAnserParsing(string questionId, string childQuestionId)
    signal closeRequested()

    color: "#ffffff"
    border.color: "#E1E7EF"
    radius: 8

    function setQuestion(data, answerList, children) {
        question = data || ({})
        answers = answerList || []
        childQuestions = children || []
        childIndex = 0
    }
    function chooseChild(index) {
        if (index < 0 || index >= childQuestions.length)
            return
        childIndex = index
        sigOpenAnserParsing(String(question.id), String(childQuestions[index].id))
    }
    // The child the room named; the first when it names none we hold.
    function updateCheckQuestion(questionId, childQuestionId) {
        if (String(question.id) !== String(questionId))
            return
        for (var i = 0; i < childQuestions.length; ++i) {
            if (String(childQuestions[i].id) === String(childQuestionId)) {
                childIndex = i
                return
            }
        }
    }
    function answerText(q) {
        var list = composite ? Rules.answerList(q ? q.answer : []) : Rules.answerList(answers.length > 0 ? answers : (q ? q.answer : []))
        return list.join("，")
    }
    function knowledgeText(q) {
        var out = []
        var k = q && q.knowledges ? q.knowledges : []
        for (var i = 0; i < k.length; ++i)
            out.push(k[i].konwledgeName)
        return out.length > 0 ? out.join("、") : "无"
    }

    Rectangle {
        id: header
        width: parent.width; height: 46; radius: 8; color: "#2F80ED"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 8; color: parent.color }
        Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "答案解析"; color: "#ffffff"; font.pixelSize: 16; font.bold: true }
        Text {
            objectName: "closeAnalysis"
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            text: "✕"; color: "#ffffff"; font.pixelSize: 16
            MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: panel.closeRequested() }
        }
    }
    Flow {
        id: childButtons
        objectName: "childButtons"
        anchors { top: header.bottom; left: parent.left; right: parent.right; margins: 14 }
        spacing: 8
        visible: panel.composite
        Repeater {
            model: panel.composite ? panel.childQuestions : []
            Rectangle {
                objectName: "childButton" + index
                width: 34; height: 34; radius: 17
                color: index === panel.childIndex ? "#2F80ED" : "#EEF5FE"
                Text { anchors.centerIn: parent; text: index + 1; font.pixelSize: 14
                    color: index === panel.childIndex ? "#ffffff" : "#2F80ED" }
                MouseArea { anchors.fill: parent; onClicked: panel.chooseChild(index) }
            }
        }
    }
    Flickable {
        anchors { top: panel.composite ? childButtons.bottom : header.bottom; left: parent.left; right: parent.right
                  bottom: parent.bottom; margins: 14 }
        clip: true
        contentHeight: details.height
        Column {
            id: details
            width: parent.width
            spacing: 8
            Text { text: "正确答案"; font.pixelSize: 14; font.bold: true; color: "#1F2D3D" }
            Text { objectName: "analysisAnswer"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                text: panel.answerText(panel.shown) || "无"; font.pixelSize: 14; color: "#27AE60" }
            Text { text: "知识点"; font.pixelSize: 14; font.bold: true; color: "#1F2D3D" }
            Text { objectName: "analysisKnowledges"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                text: panel.knowledgeText(panel.shown); font.pixelSize: 14; color: "#5A6B80" }
            Text { text: "解析"; font.pixelSize: 14; font.bold: true; color: "#1F2D3D" }
            Text { objectName: "analysisText"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.RichText
                text: String(panel.shown && panel.shown.reply ? panel.shown.reply : "")
                      + String(panel.shown && panel.shown.analyse ? panel.shown.analyse : "")
                font.pixelSize: 14; color: "#5A6B80" }
        }
    }
}
