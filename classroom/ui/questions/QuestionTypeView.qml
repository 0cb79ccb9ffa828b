import QtQuick 2.12
import "../js/roomrules.js" as Rules

// One question of types 1 to 5: the stem, the options or the answer space, and
// while checking answers the student's work with the correct answer, the
// score, the main error, the knowledge points and the analysis. The five type
// views are this one with their type set.
Item {
    id: view
    property int questionKind: Rules.SingleChoice
    property var question: ({})
    property int viewMode: 1
    // In capture mode the view is laid out whole so it can be grabbed as one
    // picture, and reports when its last option has been built.
    property bool captureMode: false
    property var options: []
    property var answers: []
    property var knowledges: []
    property var photos: []
    readonly property var studentAnswers: Rules.answerList(question ? question.studentAnswer : "")
    readonly property var correctAnswers: Rules.answerList(question ? question.answer : [])

    signal sigCorrect(string imageUrl, int status, int imgWidth, int imgHeight)
    signal sigLoadingSuccess()

    visible: false
    clip: true

    // Fills the view with a question. A question with a stored picture is
    // reported as that picture and the view stays hidden.
    function setQuestionInfo(data, mode) {
        question = data || ({})
        viewMode = mode
        // Emptied first: the same options again would not be built again,
        // and a capture waits for the last one to be built.
        options = []
        options = kindOptions(question)
        answers = question.answer || []
        knowledges = question.knowledges || []
        // Only pictures with a web address: anything else would be looked
        // for among the program's own resources.
        photos = (question.photos || []).concat(question.writeImages || []).filter(function(u) {
            return /^https?:\/\//.test(String(u))
        })
        flick.contentY = 0
        var url = Rules.pictureUrl(question)
        if (url !== "") {
            visible = false
            sigCorrect(url, 2, Rules.intOf(question.baseImage.width), Rules.intOf(question.baseImage.height))
            return
        }
        visible = true
        if (!captureMode)
            sigCorrect("", 5, 0, 0)
        else if (options.length === 0)
            Qt.callLater(reportLoaded)
    }
    function setCaptureMode(on) {
        captureMode = on
    }
    // What a capture grabs: the whole question, not just the part in view.
    function captureItem() {
        return sheet
    }
    function reportLoaded() {
        if (!captureMode || !visible)
            return
        // Laid out now, not at the next frame: the capture takes the size.
        optionColumn.forceLayout()
        answerColumn.forceLayout()
        analysisColumn.forceLayout()
        body.forceLayout()
        sigLoadingSuccess()
    }
    function kindOptions(q) {
        if (questionKind === Rules.TrueFalse)
            return [{ item: "A", content: "对" }, { item: "B", content: "错" }]
        if (questionKind === Rules.SingleChoice || questionKind === Rules.MultipleChoice)
            return q.questionItems || []
        return []
    }
    function chosen(list, letter, content) {
        for (var i = 0; i < list.length; ++i) {
            if (list[i] === letter || list[i] === content)
                return true
        }
        return false
    }
    function joined(list) {
        var out = []
        for (var i = 0; i < list.length; ++i)
            out.push(typeof list[i] === "object" ? (list[i].content || list[i].item || "") : String(list[i]))
        return out.join("，")
    }
    function knowledgeNames() {
        var out = []
        for (var i = 0; i < knowledges.length; ++i)
            out.push(knowledges[i].konwledgeName)
        return out.join("、")
    }

    Rectangle { anchors.fill: parent; color: "#ffffff" }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: sheet.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
        id: sheet
        width: flick.width
        height: Math.max(flick.height, body.height + 40)
        Rectangle { anchors.fill: parent; color: "#ffffff" }
        Column {
            id: body
            x: 28; y: 20
            width: flick.width - 56
            spacing: 14

            Row {
                spacing: 10
                Rectangle {
                    width: kindText.width + 16; height: 24; radius: 12
                    color: "#EEF5FE"; border.color: "#2F80ED"
                    Text { id: kindText; anchors.centerIn: parent; text: Rules.typeNames[view.questionKind]
                        color: "#2F80ED"; font.pixelSize: 13 }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.question && view.question.orderNumber !== undefined ? "第" + view.question.orderNumber + "题" : ""
                    color: "#8A98AB"; font.pixelSize: 13
                }
            }
            Text {
                objectName: "questionStem"
                width: parent.width
                text: view.question && view.question.content ? String(view.question.content) : ""
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                color: "#1F2D3D"; font.pixelSize: 17; lineHeight: 1.3
            }

            // The options; the student's choice is marked while checking.
            Column {
                id: optionColumn
                width: parent.width
                spacing: 10
                visible: view.options.length > 0
                Repeater {
                    id: optionRepeater
                    objectName: "optionRepeater"
                    model: view.options
                    delegate: Rectangle {
                        readonly property string letter: Rules.optionLetter(modelData, index)
                        readonly property bool picked: view.viewMode === 2
                            && view.chosen(view.studentAnswers, letter, String(modelData.content))
                        readonly property bool correct: view.viewMode === 2
                            && view.chosen(view.correctAnswers, letter, String(modelData.content))
                        objectName: "option" + index
                        width: body.width; height: Math.max(44, optionText.height + 20); radius: 8
                        color: picked ? (correct ? "#EAF7EF" : "#FDECEC") : "#F5F7FA"
                        border.color: picked ? (correct ? "#27AE60" : "#EB5757") : (correct ? "#27AE60" : "#E1E7EF")
                        Rectangle {
                            id: badge
                            x: 12; anchors.verticalCenter: parent.verticalCenter
                            width: 26; height: 26
                            radius: view.questionKind === Rules.MultipleChoice ? 5 : 13
                            color: parent.picked ? (parent.correct ? "#27AE60" : "#EB5757") : "#ffffff"
                            border.color: parent.picked ? color : "#8A98AB"
                            Text { anchors.centerIn: parent; text: parent.parent.letter; font.pixelSize: 14; font.bold: true
                                color: parent.parent.picked ? "#ffffff" : "#5A6B80" }
                        }
                        Text {
                            id: optionText
                            x: 50; anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 62
                            text: String(modelData.content)
                            textFormat: Text.RichText; wrapMode: Text.Wrap
                            color: "#1F2D3D"; font.pixelSize: 15
                        }
                        Component.onCompleted: if (index === view.options.length - 1) Qt.callLater(view.reportLoaded)
                    }
                }
            }

            // Fill-in and short answers: what the student wrote and the
            // pictures of the work, or the space to answer in.
            Rectangle {
                width: parent.width
                visible: view.questionKind === Rules.FillBlank || view.questionKind === Rules.ShortAnswer
                height: visible ? answerColumn.height + 24 : 0
                radius: 8; color: "#F5F7FA"; border.color: "#E1E7EF"
                Column {
                    id: answerColumn
                    x: 14; y: 12; width: parent.width - 28; spacing: 8
                    Text { text: view.viewMode === 2 ? "学生作答" : "作答区"; color: "#5A6B80"; font.pixelSize: 13 }
                    Text {
                        width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                        text: view.viewMode === 2 ? (view.studentAnswers.length > 0 ? view.studentAnswers.join("，") : "（未作答）") : ""
                        visible: view.viewMode === 2
                        color: "#1F2D3D"; font.pixelSize: 15
                    }
                    Item { width: 1; height: 60; visible: view.viewMode !== 2 }
                    Flow {
                        width: parent.width; spacing: 8
                        visible: view.viewMode === 2 && view.photos.length > 0
                        Repeater {
                            model: view.viewMode === 2 ? view.photos : []
                            Image {
                                width: 160; height: 110; fillMode: Image.PreserveAspectFit
                                source: modelData
                                sourceSize.width: 320; asynchronous: !view.captureMode; cache: false
                            }
                        }
                    }
                }
            }

            // Checking answers: the analysis under its headings.
            Column {
                id: analysisColumn
                objectName: "answerSection"
                width: parent.width
                spacing: 8
                visible: view.viewMode === 2
                Rectangle { width: parent.width; height: 1; color: "#E1E7EF" }
                Text { text: "答案解析"; font.pixelSize: 16; font.bold: true; color: "#1F2D3D" }
                Row {
                    spacing: 24
                    Text { text: "正确答案：" + view.joined(view.answers); font.pixelSize: 14; color: "#27AE60"; textFormat: Text.PlainText }
                    Text { objectName: "scoreText"; text: "得分：" + Rules.scoreText(view.question); font.pixelSize: 14; color: "#D9822B" }
                }
                Text {
                    width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                    text: "主要错因：" + (view.question && view.question.errorName ? view.question.errorName : "无")
                    font.pixelSize: 14; color: "#5A6B80"
                }
                Text {
                    width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                    text: "知识点：" + view.knowledgeNames(); font.pixelSize: 14; color: "#5A6B80"
                }
                Text {
                    width: parent.width; wrapMode: Text.Wrap; textFormat: Text.RichText
                    text: "解析：" + (view.question && view.question.reply ? view.question.reply : "")
                          + (view.question && view.question.analyse ? view.question.analyse : "")
                    font.pixelSize: 14; color: "#5A6B80"
                }
            }
        }
        }
    }
}
