// Loaded into roomview by tst_roomview through KE_AUTOMATION on the
// small-class demo lesson: the window lists the courseware catalogue the
// client wrote beside the launch file, shows the picked courseware's pictures
// on the board page by page, and lists the catalogue's audio with the media.
// Prints what it saw as one JSON line ("ROOMVIEW-MINI ") and ends with 8;
// 9 on a time-out.
import QtQuick 2.12

Item {
    property int stage: 0
    property int ticks: 0
    property var seen: ({})
    property var win: automationRoot
    property var root: automationRoot.contentItem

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
    function picture() {
        return String(find(root, "background").source)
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
                if (++ticks > 400) {
                    console.log("ROOMVIEW-MINI timed out at stage " + stage + " " + JSON.stringify(seen))
                    Qt.exit(9)
                }
                var bar = find(root, "exerciseBar")
                switch (stage) {
                case 0:
                    if (!win.contentLoaded || win.planModel.count === 0)
                        return
                    seen.plans = []
                    for (var i = 0; i < win.planModel.count; ++i)
                        seen.plans.push(win.planModel.get(i).key + ":" + win.planModel.get(i).value)
                    seen.media = []
                    for (var m = 0; m < win.mediaModel.count; ++m)
                        seen.media.push(win.mediaModel.get(m).key + ":" + win.mediaModel.get(m).values)
                    win.pickPlan(1)
                    stage = 1
                    break
                case 1:
                    if (picture().indexOf("/demo/courseware/1.png") < 0)
                        return
                    seen.courseware = { mode: win.isHomework, total: bar.totalPage, page: bar.currentPage,
                                        name: find(root, "planName").text }
                    bar.next()
                    stage = 2
                    break
                case 2:
                    if (picture().indexOf("/demo/courseware/2.png") < 0)
                        return
                    seen.secondPage = bar.currentPage
                    console.log("ROOMVIEW-MINI " + JSON.stringify(seen))
                    walk.running = false
                    Qt.exit(8)
                    break
                }
            } finally {
                stepping = false
            }
        }
    }
}
