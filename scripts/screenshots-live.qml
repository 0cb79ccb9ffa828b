// Enters today's running lesson from the schedule and saves the schedule
// while entering; then enters the small class under way, whose classroom
// program gives up, and saves the message the student gets. Used by
// scripts/screenshots-live.
import QtQuick 2.15
QtObject {
    property string dir: "%DIR%"
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3) }
    function shot(name, then) {
        automationRoot.contentItem.grabToImage(function(r) { r.saveToFile(dir + "/" + name + ".png"); if (then) then() })
    }
    // The row of the lesson under way, brought into view.
    function runningEnterButton() {
        var list = find("dayList")
        for (var j = 0; j < list.count; ++j) {
            list.positionViewAtIndex(j, ListView.Contain)
            list.forceLayout()
            var row = list.itemAtIndex(j)
            if (!row) continue
            var start = new Date(row.row.startTime.replace(" ", "T"))
            var end = new Date(row.row.endTime.replace(" ", "T"))
            var now = new Date()
            var button = find("enterButton", row)
            if (start <= now && now < end && row.row.lessonType === 10 && button && button.enabled
                    && button.text === "进入教室")
                return button
        }
        return null
    }
    property int step: 0
    property var steps: [
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        function() {},
        function() {
            var button = runningEnterButton()
            if (!button) fail("no running lesson to enter")
            button.clicked()
        },
        function() {
            if (!find("enteringView").visible) fail("not entering")
            shot("71-client-enter-live")
        },
        // The small class under way: its classroom program gives up.
        function() { find("enteringView").visible = false; automationRoot.home().setActiveView(3, 0) },
        function() { find("miniClassPage").showTab(2) },
        function() { var page = find("miniClassPage"); page.openClass(page.classes[0]) },
        function() {
            var button = find("planAction_7103")
            if (!button || button.text !== "进入教室") fail("no lesson under way in the class")
            button.clicked()
        },
        function() {},
        function() {},
        function() {},
        function() {
            if (!find("messageBox").visible) fail("no failure shown")
            shot("72-client-live-failure", function() { Qt.exit(0) })
        }
    ]
    property var t: Timer {
        interval: 700; running: true; repeat: true
        onTriggered: { running = false; steps[step](); step++; running = step < steps.length }
    }
}
