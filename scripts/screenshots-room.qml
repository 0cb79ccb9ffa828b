// Walks the classroom window for scripts/screenshots-room and saves its
// screens into %DIR%: a courseware plan with the plan list open, each question
// type's view, the answer analysis of a handed-in question, and a finished
// lesson's recorded board over its pages.
import QtQuick 2.12

Item {
    property int stage: 0
    property int wait: 0
    property bool saving: false
    readonly property var win: automationRoot
    readonly property var root: automationRoot.contentItem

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
    function planRow(value) {
        for (var i = 0; i < win.planModel.count; ++i) {
            if (String(win.planModel.get(i).value) === String(value))
                return i
        }
        return -1
    }
    // Saves the window, then goes on with the next stage.
    function save(name) {
        saving = true
        root.grabToImage(function(r) {
            r.saveToFile("%DIR%/" + name + ".png")
            saving = false
            stage += 1
            wait = 0
        })
    }
    function viewShown(name) {
        if (name === "CloudCompositeTopicView")
            return find(root, "compositeView").visible
        return find(root, "questionHandler").currentView === name
    }

    Timer {
        interval: 100; running: true; repeat: true
        onTriggered: {
            if (saving)
                return
            // Pictures load and frames settle before each picture.
            if (++wait < 8)
                return
            var bar = find(root, "exerciseBar")
            var background = find(root, "background")
            var menu = find(root, "columnMenu")
            var views = ["SingleChoiceQuestionView", "MultipleChoiceQuestionsView", "JudgmentQuestionView",
                         "CloudFillBlankView", "CloudMultipleChoice", "CloudCompositeTopicView"]
            var names = ["59-classroom-single-choice", "60-classroom-multiple-choice", "61-classroom-true-false",
                         "62-classroom-fill-in", "63-classroom-short-answer", "64-classroom-composite"]
            switch (stage) {
            case 0:
                if (win.planModel.count === 0)
                    return
                win.handInDelay = 50
                win.pickPlan(planRow(7002))
                stage = 1
                wait = 0
                break
            case 1:
                if (String(background.source).indexOf("/demo/courseware/1.png") < 0
                        || background.status !== Image.Ready)
                    return
                win.planListOpen = true
                save("58-classroom-window")
                break
            case 2:
                win.planListOpen = false
                win.pickPlan(planRow(7001))
                stage = 3
                wait = 0
                break
            case 3:
                if (menu.menuEntries.length === 0)
                    return
                menu.select(1)
                stage = 4
                wait = 0
                break
            case 4: case 5: case 6: case 7: case 8: case 9:
                var k = stage - 4
                if (!viewShown(views[k])) {
                    if (wait === 8)
                        win.showEntry(k)
                    return
                }
                save(names[k])
                break
            case 10:
                // The student hands in the first question: captured,
                // uploaded and shown, with the analysis beside it.
                win.showEntry(0)
                win.isStartLesson = true
                stage = 11
                wait = 0
                break
            case 11:
                if (win.currentQuestionId !== "9001")
                    return
                win.handedIn()
                stage = 12
                wait = 0
                break
            case 12:
                if (win.isHomework !== 3 || win.startedList.length === 0 || win.startedList[0].state !== 1)
                    return
                find(root, "analysisPanel").visible = true
                save("65-classroom-answer-analysis")
                break
            case 13:
                find(root, "analysisPanel").visible = false
                win.pickPlan(planRow(7002))
                win.idShowClassTrail = true
                stage = 14
                wait = 0
                break
            case 14:
                if (String(background.source).indexOf("/demo/courseware/") < 0 || background.status !== Image.Ready)
                    return
                win.trailBoard.goPage(1)
                stage = 15
                wait = 0
                break
            case 15:
                save("66-classroom-recorded-board")
                break
            case 16:
                Qt.exit(0)
            }
        }
    }
}
