import QtQuick 2.12
import "../js/roomrules.js" as Rules

// A handed-in composite question: the stem, every child question with the
// student's answer, and the pictures of the student's work.
Item {
    id: view
    property var question: ({})
    property var photos: []
    visible: false

    function setQuestionInfo(data, photoList) {
        question = data || ({})
        photos = (photoList || []).filter(function(u) { return /^https?:\/\//.test(String(u)) })
        flick.contentY = 0
        visible = true
    }

    Rectangle { anchors.fill: parent; color: "#ffffff" }
    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentHeight: body.height + 40
        Column {
            id: body
            x: 28; y: 20; width: flick.width - 56; spacing: 12
            Rectangle {
                width: 72; height: 24; radius: 12; color: "#FFF6EC"; border.color: "#D9822B"
                Text { anchors.centerIn: parent; text: "综合题"; color: "#D9822B"; font.pixelSize: 13 }
            }
            Text {
                width: parent.width; wrapMode: Text.Wrap; textFormat: Text.RichText
                text: view.question && view.question.content ? String(view.question.content) : ""
                color: "#1F2D3D"; font.pixelSize: 17
            }
            Repeater {
                objectName: "browseChildren"
                model: view.question && view.question.childQuestionInfo ? view.question.childQuestionInfo : []
                Rectangle {
                    width: body.width; height: childColumn.height + 20; radius: 8
                    color: "#F5F7FA"; border.color: "#E1E7EF"
                    Column {
                        id: childColumn
                        x: 12; y: 10; width: parent.width - 24; spacing: 6
                        Text {
                            width: parent.width; wrapMode: Text.Wrap; textFormat: Text.RichText
                            text: (index + 1) + ". [" + Rules.typeNames[Rules.intOf(modelData.questionType)] + "] "
                                  + String(modelData.content || "")
                            color: "#1F2D3D"; font.pixelSize: 15
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "学生作答：" + (Rules.answerList(modelData.studentAnswer).join("，") || "（未作答）")
                                  + "    正确答案：" + Rules.answerList(modelData.answer).join("，")
                            color: "#5A6B80"; font.pixelSize: 14
                        }
                    }
                }
            }
            Flow {
                width: parent.width; spacing: 8
                visible: view.photos.length > 0
                Repeater {
                    model: view.photos
                    Image { width: 200; height: 140; fillMode: Image.PreserveAspectFit; source: modelData
                        sourceSize.width: 400; asynchronous: true; cache: false }
                }
            }
        }
    }
}
