import QtQuick 2.12
import "../js/roomrules.js" as Rules

// A composite question: its stem above, one child question at a time below.
// "next" and "pre" move among the children; past the last or before the
// first they ask for the neighbouring board page.
Item {
    id: view
    property var question: ({})
    property var childQuestions: []
    property int childIndex: 0
    property int viewMode: 1

    signal sigPage(string status)
    signal sigChildChanged(int index)

    visible: false

    function setQuestionInfo(data, mode) {
        question = data || ({})
        viewMode = mode
        childQuestions = question.childQuestionInfo || []
        showChild(0)
        visible = true
    }
    function showChild(index) {
        childIndex = index
        var child = childQuestions.length > index ? childQuestions[index] : null
        childLoader.kind = child ? Rules.intOf(child.questionType) : 0
        if (child && childLoader.item)
            childLoader.item.setQuestionInfo(child, viewMode)
        sigChildChanged(index)
    }
    function step(direction) {
        var s = Rules.childStep(childIndex, childQuestions.length, direction)
        if (s.page !== "")
            sigPage(s.page)
        else
            showChild(s.child)
    }

    Rectangle { anchors.fill: parent; color: "#ffffff" }
    Column {
        id: stem
        x: 28; y: 20; width: parent.width - 56; spacing: 10
        Row {
            spacing: 10
            Rectangle {
                width: tag.width + 16; height: 24; radius: 12; color: "#FFF6EC"; border.color: "#D9822B"
                Text { id: tag; anchors.centerIn: parent; text: "综合题"; color: "#D9822B"; font.pixelSize: 13 }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: view.childQuestions.length > 0 ? "第 " + (view.childIndex + 1) + " / " + view.childQuestions.length + " 小题" : ""
                color: "#8A98AB"; font.pixelSize: 13
            }
        }
        Text {
            objectName: "compositeStem"
            width: parent.width; wrapMode: Text.Wrap; textFormat: Text.RichText
            text: view.question && view.question.content ? String(view.question.content) : ""
            color: "#1F2D3D"; font.pixelSize: 17
        }
        Rectangle { width: parent.width; height: 1; color: "#E1E7EF" }
    }
    Loader {
        id: childLoader
        objectName: "childLoader"
        property int kind: 0
        anchors { left: parent.left; right: parent.right; top: stem.bottom; bottom: steps.top; topMargin: 4 }
        source: kind >= 1 && kind <= 5 ? "QuestionTypeView.qml" : ""
        onLoaded: {
            item.questionKind = kind
            item.visible = true
            if (view.childQuestions.length > view.childIndex)
                item.setQuestionInfo(view.childQuestions[view.childIndex], view.viewMode)
        }
        onKindChanged: if (item && kind >= 1 && kind <= 5) item.questionKind = kind
    }
    Row {
        id: steps
        anchors { right: parent.right; bottom: parent.bottom; margins: 14 }
        spacing: 12
        Repeater {
            model: [{ name: "pre", label: "上一小题" }, { name: "next", label: "下一小题" }]
            Rectangle {
                objectName: "child_" + modelData.name
                width: 96; height: 32; radius: 16
                color: "#ffffff"; border.color: "#2F80ED"
                Text { anchors.centerIn: parent; text: modelData.label; color: "#2F80ED"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: view.step(modelData.name) }
            }
        }
    }
}
