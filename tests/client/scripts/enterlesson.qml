// tst_enterlesson: from the lesson page into the classroom, the playback,
// the courseware view and a refused entry. The test fills in %1 the open
// lesson, %2 the recorded one with %3 its subject and %4 its teacher, and %5
// an ended lesson.
import QtQuick 2.15
import KeLessonManagerAdapter 1.0
import KeAccountManagerAdapter 1.0
QtObject {
    id: automation
    property KeLessonManagerAdapter lessons: KeLessonManagerAdapter {}
    property KeAccountManagerAdapter account: KeAccountManagerAdapter {}
    property var seen: []
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(name, item.children[i])
            if (found) return found
        }
        return null
    }
    function fail(why) { console.log("automation failed: " + why + " after " + JSON.stringify(seen)); Qt.exit(3) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 50; repeat: true }', automationRoot)
        poll.triggered.connect(function() {
            if (step()) { poll.stop(); return }
            if (Date.now() - started > ms) { poll.stop(); fail(why) }
        })
        poll.start()
    }
    function count(what) {
        var n = 0
        for (var i = 0; i < seen.length; ++i) if (seen[i] === what) ++n
        return n
    }
    function note(what) { var s = seen; s.push(what); seen = s }
    property var hooks: Connections {
        target: automation.lessons
        function onHideEnterClassRoomItem() { automation.note("hide") }
        function onLessonlistRenewSignal() { automation.note("renew") }
        function onDownloadFinished() { automation.note("downloaded") }
        function onSigRepeatPlayer() { automation.note("no recording") }
        function onSigMessageBoxInfo(text) { automation.note("box:" + text) }
        function onRequestTimerOut() { automation.note("timeout") }
    }
    function signIn() {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "kelo2026"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
    }
    Component.onCompleted: {
        signIn()
        lessons.lessonType = "A"
        lessons.getEnterClass("%1", 1)
        waitFor(10000, function() {
            // Entered, and the classroom's end reloads the lesson page.
            if (count("hide") < 1 || count("renew") < 1) return false
            lessons.getRepeatPlayer({"lessonId": Number("%2"), "subject": "%3", "name": "第1讲", "teacherName": "%4"})
            waitFor(10000, function() {
                if (count("downloaded") < 2) return false
                lessons.getLookCourse({"lessonId": "%2", "lessonStatus": 1})
                var renewed = count("renew")
                lessons.getEnterClass("%5", 1)
                waitFor(5000, function() {
                    if (count("box:课程已结束") < 1 || count("renew") <= renewed) return false
                    // Refused once; the next try enters.
                    lessons.getEnterClass("%1", 1)
                    waitFor(10000, function() {
                        if (count("hide") < 2) return false
                        // As the exit confirmation does: the day's log goes up on the way out.
                        account.doUplaodLogFile()
                        Qt.exit(0)
                        return true
                    }, "second entry")
                    return true
                }, "refusal")
                return true
            }, "playback download")
            return true
        }, "first entry")
    }
}
