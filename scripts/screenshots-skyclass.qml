// Enters today's running lesson with "进入教室" in the schedule; the live
// classroom (started as skyclass, the room asked from the live-room service)
// saves itself once the teacher's picture moves and strokes are on the
// board, then leaves; the client ends when its lessons reload. The client
// passes its environment on, so this one script runs in both programs. Used
// by scripts/screenshots-skyclass.
import QtQuick 2.15
QtObject {
    property string dir: "%DIR%"
    readonly property bool inClassroom: typeof liveRoom !== "undefined"
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 100; repeat: true }', automationRoot)
        poll.triggered.connect(function() {
            poll.stop()
            if (step()) return
            if (Date.now() - started > ms) fail(why)
            else poll.start()
        })
        poll.start()
    }
    function runningEnterButton() {
        var list = find("dayList")
        for (var j = 0; list && j < list.count; ++j) {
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
    property var lessons: null
    property bool renewed: false
    property var hooks: Connections {
        target: lessons
        ignoreUnknownSignals: true
        function onLessonlistRenewSignal() { renewed = true }
        function onSigMessageBoxInfo(text) { fail("the classroom gave up: " + text) }
    }
    function client() {
        // A saved login signs in by itself.
        var login = find("loginView")
        if (login && login.visible) {
            find("loginNameField").text = "13800138000"
            find("passwordField").text = "kelo2026"
            login.submit()
        }
        waitFor(15000, function() {
            var button = runningEnterButton()
            if (!button) return false
            var page = find("schedulePage")
            for (var i = 0; i < page.data.length; ++i)
                if (page.data[i] && typeof page.data[i].runClassRoom === "function") lessons = page.data[i]
            button.clicked()
            waitFor(120000, function() { if (renewed) Qt.exit(0); return renewed }, "the classroom never ended")
            return true
        }, "no running lesson to enter")
    }
    function classroom() {
        var video = find("teacherVideo")
        if (!video) fail("no teacher video")
        waitFor(60000, function() {
            if (!liveRoom.lessonStarted || video.frameCount < 60) return false
            automationRoot.contentItem.grabToImage(function(r) {
                r.saveToFile(dir + "/73-schedule-live-classroom.png")
                Qt.exit(0)
            })
            return true
        }, "no teacher's picture")
    }
    Component.onCompleted: inClassroom ? classroom() : client()
}
