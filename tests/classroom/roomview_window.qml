// Loaded into roomview by tst_roomview through KE_AUTOMATION on the finished
// one-to-one demo lesson: walks the classroom window as a student would. What
// shows before a plan is picked; the plan list; the old courseware plan with
// its pages; the recorded board laid over them; full screen and back; the new
// lesson plan with its columns and a question of each type; a handed-in
// question captured, uploaded and shown; the answer analysis. Prints what it
// saw as one JSON line ("ROOMVIEW-WINDOW ") and closes the window with its
// close button. Ends with 9 on a time-out.
import QtQuick 2.12

Item {
    property int stage: 0
    property int ticks: 0
    property var seen: ({ views: [], tips: [] })
    // Taken once: the window goes away before this script at the close.
    property var win
    property var root
    property var tipBar
    Component.onCompleted: {
        win = automationRoot
        root = automationRoot.contentItem
        tipBar = find(root, "tipBar")
    }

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
            return null
        for (var p = item; p; p = p.parent) {
            if (!p.visible)
                return false
        }
        return true
    }
    function click(name) {
        var item = find(root, name)
        var areas = []
        for (var i = 0; i < item.children.length; ++i) {
            if (item.children[i].clicked !== undefined)
                areas.push(item.children[i])
        }
        areas[areas.length - 1].clicked(null)
    }
    function planRow(value) {
        for (var i = 0; i < win.planModel.count; ++i) {
            if (String(win.planModel.get(i).value) === String(value))
                return i
        }
        return -1
    }
    function areas() {
        var names = ["columnMenu", "board", "questionArea", "exerciseBar", "bottomBar", "analysisButton",
                     "fullScreenButton", "mediaButton", "overlayToggle", "trailBoard", "planPicker"]
        var out = []
        for (var i = 0; i < names.length; ++i) {
            if (shown(names[i]))
                out.push(names[i])
        }
        return out
    }
    function currentView() {
        var handler = find(root, "questionHandler")
        if (find(root, "compositeView").visible)
            return "CloudCompositeTopicView"
        if (find(root, "browseView").visible)
            return "CloudTopicBrowsView"
        return handler.currentView
    }

    Connections {
        target: tipBar
        function onTipShown(text) { seen.tips.push(text) }
    }

    Timer {
        property bool stepping: false
        id: walk
        interval: 50; running: true; repeat: true
        onTriggered: {
            // A step that waits for an answer runs the event loop, and this
            // timer with it: no second step starts meanwhile.
            if (stepping)
                return
            stepping = true
            try {
                if (++ticks > 600) {
                    console.log("ROOMVIEW-WINDOW timed out at stage " + stage + " " + JSON.stringify(seen))
                    Qt.exit(9)
                }
                var bar = find(root, "exerciseBar")
                var background = find(root, "background")
                switch (stage) {
                case 0:
                    // The lists come while the window loads; the recorded
                    // board is replayed after them.
                    if (!automationRoot.contentLoaded || win.planModel.count === 0 || win.mediaModel.count === 0)
                        return
                    win.handInDelay = 50
                    seen.title = win.title
                    seen.frameless = (win.flags & Qt.FramelessWindowHint) !== 0
                    seen.size = [win.width, win.height]
                    seen.screen = [fullWidths, fullHeights]
                    seen.before = areas()
                    seen.plans = []
                    for (var i = 0; i < win.planModel.count; ++i)
                        seen.plans.push(win.planModel.get(i).key + ":" + win.planModel.get(i).value)
                    seen.media = []
                    for (var m = 0; m < win.mediaModel.count; ++m)
                        seen.media.push(win.mediaModel.get(m).key + ":" + win.mediaModel.get(m).values)
                    click("planPicker")
                    seen.listOpened = shown("planList")
                    // The header entry only marks that something was picked.
                    win.pickPlan(0)
                    seen.headerPicked = [win.hasClicked, win.isHomework]
                    win.pickPlan(planRow(7002))
                    seen.listAfterPick = shown("planList")
                    seen.planName = find(root, "planName").text
                    stage = 1
                    break
                case 1:
                    if (bar.totalPage < 3 || String(background.source).indexOf("/demo/courseware/1.png") < 0)
                        return
                    seen.courseware = { mode: win.isHomework, areas: areas(), total: bar.totalPage, page: bar.currentPage }
                    bar.next()
                    stage = 2
                    break
                case 2:
                    if (String(background.source).indexOf("/demo/courseware/2.png") < 0)
                        return
                    seen.secondPage = bar.currentPage
                    // The recorded board over the pages.
                    seen.overlayBefore = shown("trailBoard")
                    click("overlayToggle")
                    seen.overlayOn = shown("trailBoard")
                    seen.overlayInput = find(root, "trailBoard").enabled
                    click("overlayToggle")
                    seen.overlayOff = shown("trailBoard")
                    click("overlayToggle")
                    // Full screen and back.
                    click("fullScreenButton")
                    var board = find(root, "board")
                    seen.full = { window: [win.x, win.y, win.width, win.height], board: [board.width, board.height],
                                  expected: [fullWidth * 0.89, fullHeight * 0.89], areas: areas() }
                    click("maximizeButton")
                    seen.windowed = { window: [win.width, win.height], board: [board.width, board.height],
                                      expected: [midWidth, midHeight], page: bar.currentPage }
                    stage = 3
                    break
                case 3:
                    // The tip bar takes only the page tips.
                    bar.currentPage = bar.totalPage
                    bar.next()
                    win.pickPlan(planRow(7001))
                    stage = 4
                    break
                case 4:
                    if (find(root, "columnMenu").selectedIndex !== 0 || currentView() !== "richTextView")
                        return
                    seen.newPlan = { mode: win.isHomework, areas: areas(), columns: find(root, "columnMenu").menuEntries.length }
                    find(root, "columnMenu").select(1)
                    stage = 5
                    break
                case 5:
                    if (currentView() === "richTextView" || win.currentQuestionId === "")
                        return
                    var view = currentView()
                    if (seen.views.length > 0 && seen.views[seen.views.length - 1].question === win.currentQuestionId)
                        return
                    seen.views.push({ question: win.currentQuestionId, view: view, page: bar.currentPage })
                    if (bar.currentPage < bar.totalPage) {
                        bar.next()
                        return
                    }
                    // Past the last question the bar stays where it is.
                    bar.next()
                    seen.afterLast = bar.currentPage
                    seen.total = bar.totalPage
                    // The student hands in the first question.
                    bar.jump(1)
                    stage = 6
                    break
                case 6:
                    if (win.currentQuestionId !== "9001")
                        return
                    win.isStartLesson = true
                    win.handedIn()
                    seen.submitting = shown("submittingNote")
                    stage = 7
                    break
                case 7:
                    if (win.isHomework !== 3 || win.startedList.length === 0 || win.startedList[0].state !== 1)
                        return
                    seen.handedIn = { mode: win.isHomework, board: shown("board"), started: win.startedList,
                                      local: String(background.source).indexOf("file://") === 0,
                                      areas: areas() }
                    click("analysisButton")
                    seen.analysis = { shown: shown("analysisPanel"), answer: find(root, "analysisAnswer").text }
                    console.log("ROOMVIEW-WINDOW " + JSON.stringify(seen))
                    stage = 8
                    walk.running = false
                    click("closeButton")
                    break
                }
            } finally {
                stepping = false
            }
        }
    }
}
