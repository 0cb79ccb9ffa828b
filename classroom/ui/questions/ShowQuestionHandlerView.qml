import QtQuick 2.12
import "../js/roomrules.js" as Rules

// Shows one question of types 0 to 5: hides every view, then shows the one
// for the type. A handed-in question without a stored picture is laid out
// with the student's work in capture mode and grabbed into a picture file;
// every outcome is reported as a picture status (sigShowCorrectPage).
Item {
    id: handler
    // Folder the captured pictures are written to.
    property string captureFolder: ""
    property var currentQuestion: ({})
    property string currentView: ""
    readonly property var views: ({ SingleChoiceQuestionView: singleView, MultipleChoiceQuestionsView: multipleView,
                                     JudgmentQuestionView: judgmentView, CloudFillBlankView: fillView,
                                     CloudMultipleChoice: shortView })

    signal sigShowCorrectPage(string filePath, int status, int imgWidth, int imgHeight)

    function hideAll() {
        for (var name in views)
            views[name].visible = false
        richText.visible = false
        currentView = ""
    }

    // showData: the question; type: its questionType; browseStatus: it came
    // with the student's work; topicModel: the view mode to use (0 decides
    // from browseStatus).
    function setCurrentBeShowedView(showData, type, browseStatus, topicModel) {
        hideAll()
        currentQuestion = showData || ({})
        var route = Rules.questionRoute(showData, browseStatus)
        var mode = topicModel === 1 || topicModel === 2 ? topicModel : route.mode
        if (Rules.intOf(type) === Rules.RichText) {
            if (route.pictureStatus === 2) {
                var base = showData.baseImage
                sigShowCorrectPage(base.imageUrl, 2, Rules.intOf(base.width), Rules.intOf(base.height))
                return
            }
            richTextBody.text = showData.content ? String(showData.content) : ""
            richText.contentY = 0
            richText.visible = true
            currentView = "richTextView"
            sigShowCorrectPage("", 5, 0, 0)
            return
        }
        var view = views[route.view]
        if (!view)
            return
        currentView = route.view
        view.setCaptureMode(route.capture)
        view.setQuestionInfo(showData, mode)
    }

    // Grabs the item a view returns into a picture file: status 1 with the
    // file, or nothing when the item cannot be grabbed.
    function clipImage(object) {
        var item = object
        if (!item || captureFolder === "")
            return
        var path = captureFolder + "/question_" + String(currentQuestion.id || "0") + "_" + Date.now() + ".png"
        var width = Math.ceil(item.width), height = Math.ceil(item.height)
        var ok = item.grabToImage(function(result) {
            if (result.saveToFile(path))
                handler.sigShowCorrectPage(path, 1, width, height)
            else
                console.log("ShowQuestionHandlerView::clipImage cannot write " + path)
        }, Qt.size(width, height))
        if (!ok)
            console.log("ShowQuestionHandlerView::clipImage the question is not shown")
    }

    // The room's blank page: nothing shown, nothing stored.
    function displayerBlankPage() {
        hideAll()
        currentQuestion = ({})
        richTextBody.text = ""
        for (var name in views) {
            views[name].question = ({})
            views[name].options = []
        }
    }

    function wire(view) {
        view.sigCorrect.connect(function(url, status, w, h) {
            if (status === 5)
                return sigShowCorrectPage("", 5, 0, 0)
            sigShowCorrectPage(url, status, w, h)
        })
        view.sigLoadingSuccess.connect(function() { clipImage(view.captureItem()) })
    }
    Component.onCompleted: {
        for (var name in views)
            wire(views[name])
    }

    Flickable {
        id: richText
        objectName: "richTextView"
        anchors.fill: parent
        visible: false
        clip: true
        contentHeight: richTextBody.height + 48
        Rectangle { width: richText.width; height: Math.max(richText.height, richText.contentHeight); color: "#ffffff" }
        Text {
            id: richTextBody
            x: 32; y: 24
            width: richText.width - 64
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.pixelSize: 18; lineHeight: 1.4
            color: "#1F2D3D"
        }
    }
    SingleChoiceQuestionView { id: singleView; objectName: "SingleChoiceQuestionView"; anchors.fill: parent }
    MultipleChoiceQuestionsView { id: multipleView; objectName: "MultipleChoiceQuestionsView"; anchors.fill: parent }
    JudgmentQuestionView { id: judgmentView; objectName: "JudgmentQuestionView"; anchors.fill: parent }
    CloudFillBlankView { id: fillView; objectName: "CloudFillBlankView"; anchors.fill: parent }
    CloudMultipleChoice { id: shortView; objectName: "CloudMultipleChoice"; anchors.fill: parent }
}
