// tst_liveentry and bench_liveentry: the walk from the client into the live
// classroom. The client passes its environment on to the classroom program it
// starts, so this one script runs in both: in the client (no `liveRoom`) it
// signs in and enters a lesson under way, then waits for the lessons to
// reload after the classroom has ended; in the classroom it waits for the
// teacher's picture, voice and board and reports them into files of the
// folder %1. %2 is the sandbox's address; %3 the lesson: "smallClass" (the
// button "进入教室" of the small class under way), "oneToOne" (today's
// one-to-one lesson under way, entered through the lesson service),
// "schedule" (that lesson's "进入教室" in the schedule) or "scheduleRefused"
// (the same press for a room the service does not know).
import QtQuick 2.15
QtObject {
    id: automation
    readonly property string outDir: "%1"
    readonly property string sandbox: "%2"
    readonly property string plan: "7103"
    readonly property string kind: "%3"

    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(name, item.children[i])
            if (found) return found
        }
        return null
    }
    function fail(why) { console.log("automation failed: " + why); put("failed-" + role + ".txt", why); Qt.exit(3); throw new Error(why) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 20; repeat: true }', automationRoot)
        poll.triggered.connect(function() {
            poll.stop()
            if (step()) return
            if (Date.now() - started > ms) fail(why)
            else poll.start()
        })
        poll.start()
    }
    function put(name, text) {
        var r = new XMLHttpRequest()
        r.open("PUT", "file://" + outDir + "/" + name, false)
        r.send(text)
    }
    function getJson(url) {
        var r = new XMLHttpRequest()
        r.open("GET", url, false)
        r.send()
        try { return JSON.parse(r.responseText) } catch (e) { return {} }
    }
    readonly property string role: typeof liveRoom === "undefined" ? "client" : "classroom"

    // ---------------------------------------------------------------- client
    property var seen: []
    property var detail: null
    property var hooks: Connections {
        target: automation.detail ? automation.detail.manager : null
        ignoreUnknownSignals: true
        function onHideEnterClassRoomItem() { automation.seen = automation.seen.concat(["hide"]) }
        function onLessonlistRenewSignal() { automation.seen = automation.seen.concat(["renew"]) }
        function onSigJoinroomfail() { automation.fail("the classroom failed: " + automation.detail.manager.joinroomFailText) }
    }
    property var lessons: null
    property var lessonHooks: Connections {
        target: automation.lessons
        ignoreUnknownSignals: true
        function onHideEnterClassRoomItem() { automation.seen = automation.seen.concat(["hide"]) }
        function onLessonlistRenewSignal() { automation.seen = automation.seen.concat(["renew"]) }
        function onSigMessageBoxInfo(text) {
            if (automation.kind !== "scheduleRefused") automation.fail("the classroom failed: " + text)
            automation.put("message.txt", text)
            automation.seen = automation.seen.concat(["message"])
        }
    }
    function waitForTheEnd(needed) {
        needed = needed || ["hide", "renew"]
        // The classroom runs until the teacher ends the lesson.
        waitFor(120000, function() {
            for (var i = 0; i < needed.length; ++i)
                if (seen.indexOf(needed[i]) < 0) return false
            Qt.exit(0)
            return true
        }, "the classroom never ended")
    }
    function oneToOne() {
        waitFor(10000, function() {
            var page = find("schedulePage")
            if (!page || page.rows.length === 0) return false
            var now = new Date()
            for (var i = 0; i < page.rows.length; ++i) {
                var row = page.rows[i]
                var start = new Date(row.startTime.replace(" ", "T"))
                var end = new Date(row.endTime.replace(" ", "T"))
                if (Number(row.lessonType) !== 10 || Number(row.lessonStatus) !== 0 || start > now || now >= end)
                    continue
                lessons = Qt.createQmlObject('import KeLessonManagerAdapter 1.0; KeLessonManagerAdapter {}', automation)
                lessons.lessonType = "A"
                put("click.txt", String(Date.now()))
                lessons.getEnterClass(String(row.lessonId), 1)
                waitForTheEnd()
                return true
            }
            fail("no one-to-one lesson under way")
        }, "no lessons today")
    }
    // The page's own lesson adapter, which starts the classroom.
    function adapterOf(page) {
        for (var i = 0; i < page.data.length; ++i)
            if (page.data[i] && typeof page.data[i].runClassRoom === "function") return page.data[i]
        return null
    }
    function listOf(item) {
        if (typeof item.positionViewAtIndex === "function") return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = listOf(item.children[i])
            if (found) return found
        }
        return null
    }
    // "进入教室" on today's lesson under way in the schedule; refused: the
    // same row's press for a room the live-room service does not know.
    function schedule(refused) {
        waitFor(10000, function() {
            var page = find("schedulePage")
            if (!page || page.rows.length === 0) return false
            var now = new Date()
            for (var i = 0; i < page.rows.length; ++i) {
                var row = page.rows[i]
                var start = new Date(row.startTime.replace(" ", "T"))
                var end = new Date(row.endTime.replace(" ", "T"))
                if (Number(row.lessonType) !== 10 || Number(row.lessonStatus) !== 0 || start > now || now >= end)
                    continue
                var rowItem = find("lessonRow_" + row.lessonId)
                var button = rowItem ? find("enterButton", rowItem) : null
                if (!button) {
                    // The row is made once the list shows it.
                    var list = listOf(page)
                    if (list) list.positionViewAtIndex(i, ListView.Contain)
                    return false
                }
                if (button.text !== "进入教室" || !button.enabled) fail("the lesson under way shows " + button.text)
                lessons = adapterOf(page)
                if (!lessons) fail("no lesson adapter on the schedule")
                put("click.txt", String(Date.now()))
                if (refused) {
                    var unknown = JSON.parse(JSON.stringify(row))
                    unknown.roomId = "room-1"
                    page.enter(unknown, rowItem.state)
                    waitForTheEnd(["message", "renew"])
                } else {
                    button.clicked()
                    waitForTheEnd(["renew"])
                }
                return true
            }
            fail("no lesson under way in the schedule")
        }, "no lessons today")
    }
    function client() {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "kelo2026"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
        if (kind === "oneToOne") {
            oneToOne()
            return
        }
        if (kind === "schedule" || kind === "scheduleRefused") {
            schedule(kind === "scheduleRefused")
            return
        }
        automationRoot.home().setActiveView(3, 0)
        var page = find("miniClassPage")
        page.showTab(2)
        waitFor(10000, function() {
            if (page.classes.length === 0) return false
            page.openClass(page.classes[0])
            detail = find("miniClassDetail")
            waitFor(10000, function() {
                var button = find("planAction_" + plan)
                if (!button) return false
                if (button.text !== "进入教室" || !button.enabled) fail("the lesson under way shows " + button.text)
                put("click.txt", String(Date.now()))
                button.clicked()
                waitForTheEnd()
                return true
            }, "no lesson under way")
            return true
        }, "no own classes")
    }

    // ---------------------------------------------------------------- classroom
    property double firstFrameAt: 0
    property var teacherVideo: role === "classroom" ? find("teacherVideo") : null
    property var frames: Connections {
        target: automation.teacherVideo
        ignoreUnknownSignals: true
        function onFrameCountChanged() {
            if (automation.firstFrameAt === 0 && automation.teacherVideo.frameCount > 0)
                automation.firstFrameAt = Date.now()
        }
    }
    // The teacher handed the pen over at some moment.
    property bool penSeen: false
    property var pen: Connections {
        target: automation.role === "classroom" ? liveRoom : null
        ignoreUnknownSignals: true
        function onPenGrantedChanged() { if (liveRoom.penGranted) automation.penSeen = true }
    }
    // Raises the hand and waits for the teacher's answer, then reports.
    function handsUp(report) {
        if (!liveRoom.handsUpAvailable) {
            report.handsUp = "unavailable"
            put("classroom.json", JSON.stringify(report))
            return
        }
        liveRoom.raiseHand()
        if (!liveRoom.handRaised) fail("the hand did not go up")
        waitFor(30000, function() {
            if (liveRoom.handRaised || !penSeen) return false
            report.handsUp = "answered"
            report.penSeen = penSeen
            put("classroom.json", JSON.stringify(report))
            return true
        }, "no answer to the raised hand, or no pen: pen " + penSeen)
    }
    function delivered() {
        var answer = getJson(sandbox + "/sandbox/room?lessonId=" + liveRoom.roomId)
        var d = answer.data && answer.data.delivered ? answer.data.delivered[liveRoom.selfId] : 0
        return Number(d) || 0
    }
    // After the next frame, so that what the board took in has been painted.
    function grabBoard(name, then) {
        var once = function() {
            automationRoot.frameSwapped.disconnect(once)
            find("trailBoard").grabToImage(function(r) { r.saveToFile(outDir + "/" + name); then() })
        }
        automationRoot.frameSwapped.connect(once)
        find("trailBoard").update()
    }
    function classroom() {
        if (!teacherVideo) fail("no teacher video")
        var level = find("teacherVideoLevel")
        var maxLevel = 0
        var report = { roomId: liveRoom.roomId, selfId: liveRoom.selfId, teacherId: liveRoom.teacherId }
        // The board as the room's history left it, as soon as the class is on
        // (the history says so); then after three more of the teacher's
        // commands: the script's stroke, circle and stroke, maybe the pen.
        waitFor(30000, function() {
            if (!liveRoom.lessonStarted) return false
            grabBoard("board-history.png", function() {
                var history = delivered()
                report.history = history
                waitFor(30000, function() {
                    if (delivered() < history + 3) return false
                    grabBoard("board-live.png", function() {
                        // The teacher's moving picture and voice.
                        waitFor(30000, function() {
                            if (level && level.level > maxLevel) maxLevel = level.level
                            if (firstFrameAt === 0 || teacherVideo.frameCount < 10 || maxLevel === 0) return false
                            report.firstFrameAt = firstFrameAt
                            report.frames = teacherVideo.frameCount
                            report.level = maxLevel
                            handsUp(report)
                            return true
                        }, "no teacher's picture or voice")
                    })
                    return true
                }, "no live strokes")
            })
            return true
        }, "the lesson never started")
    }

    Component.onCompleted: role === "client" ? client() : classroom()
}
