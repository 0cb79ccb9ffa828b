// Loaded into roomview by tst_roomview through KE_AUTOMATION: the window in
// a lesson whose teacher steers the lesson plan from the room. Tells the
// board to connect once the content is loaded (the window does not enter the
// room by itself) and prints "ROOMVIEW-ROOM READY" once the room has been
// entered; then prints the window's state as "ROOMVIEW-ROOM {json}" each time
// it changes. As the student it starts the exercise, and stops it again,
// the first time the start button shows after a blank page. The start
// button shows only in a lesson started in this window, and only the
// teacher's side starts one (the room's start prompt, "51"): the script
// marks the lesson started as that prompt would, without the board's reset.
import QtQuick 2.12

Item {
    property var win: automationRoot
    property var root: automationRoot.contentItem
    property var board: automationRoot.trailBoard
    property string last: ""
    property bool sawQuestion: false
    property bool sawBlank: false
    property int exercise: 0 // 1 started, 2 stop asked, 3 stopped

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function shown(name) {
        var item = find(root, name)
        if (!item)
            return false
        for (var p = item; p; p = p.parent) {
            if (!p.visible)
                return false
        }
        return true
    }
    function click(name) {
        var item = find(root, name)
        for (var i = item.children.length - 1; i >= 0; --i) {
            if (item.children[i].clicked !== undefined) {
                item.children[i].clicked(null)
                return
            }
        }
    }
    function currentView() {
        if (shown("compositeView"))
            return "CloudCompositeTopicView"
        if (shown("browseView"))
            return "CloudTopicBrowsView"
        var handler = find(root, "questionHandler")
        return handler ? handler.currentView : ""
    }
    function state() {
        var bar = find(root, "exerciseBar")
        var started = []
        for (var i = 0; i < win.startedList.length; ++i)
            started.push(win.startedList[i].questionId + ":" + win.startedList[i].state)
        return {
            plan: win.planId, column: win.columnId, question: win.currentQuestionId, view: currentView(),
            page: bar.currentPage,
            boardShown: shown("board"), picture: String(find(root, "background").source),
            analysis: shown("analysisPanel") ? find(root, "analysisAnswer").text : "",
            start: shown("startExerciseButton") ? (bar.exercising ? "停止练习" : "开始练习") : "",
            submitting: shown("submittingNote"), started: started
        }
    }

    Timer {
        interval: 20; running: true; repeat: true
        onTriggered: {
            var now = state()
            var text = JSON.stringify(now)
            if (text !== last) {
                last = text
                console.log("ROOMVIEW-ROOM " + text)
            }
            // A blank page: after a question, none shows and the board does
            // (a plan still loading has neither a question nor the board).
            if (now.question !== "")
                sawQuestion = true
            else if (sawQuestion && now.view === "" && now.boardShown)
                sawBlank = true
            // The student's own part: start the exercise, then stop it.
            if (!sawBlank)
                return
            if (exercise === 0 && now.start === "开始练习") {
                exercise = 1
                click("startExerciseButton")
                if (shown("tipExercise"))
                    click("tipExerciseOk")
            } else if (exercise === 1 && now.start === "停止练习") {
                exercise = 2
                click("startExerciseButton")
            } else if (exercise === 2 && shown("tipStop")) {
                exercise = 3
                click("stopConfirm")
            }
        }
    }

    Connections {
        target: board
        function onSigPromptInterface(interfaces) {
            if (interfaces === "22") {
                win.isStartLesson = true
                console.log("ROOMVIEW-ROOM READY")
            }
        }
    }
    function connect() {
        win.handInDelay = 50
        board.setChangeOldIpToNew()
    }
    Connections {
        target: automationRoot
        function onContentLoadedChanged() { connect() }
    }
    Component.onCompleted: if (automationRoot.contentLoaded) connect()
}
