// tst_playerrun: "查看录播" on a finished lesson, as a student meets it.
// This one script drives both programs. In the client it signs in and
// presses "查看录播" of lesson %1 on the schedule page, then waits for the
// player to end, noting what its download window showed. In the player (which inherits the script) it seeks to two
// moments, takes a picture at each (when %3 names a folder), plays a little,
// writes what it saw to %2 and ends. The test fills in %1, %2 and %3.
import QtQuick 2.15
QtObject {
    id: automation
    readonly property bool inPlayer: typeof player !== "undefined"
    property string resultPath: "%2"
    property string shotDir: "%3"
    property var seen: ({})
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3) }
    function shot(name) {
        if (shotDir !== "")
            automationRoot.contentItem.grabToImage(function(r) { r.saveToFile(shotDir + "/" + name + ".png") })
    }
    function state() {
        return { position: player.position, page: player.pageNumber, pages: player.pageCount,
                 applied: player.appliedCommands, background: player.background }
    }
    function save(path) {
        var xhr = new XMLHttpRequest()
        xhr.open("PUT", "file://" + path)
        xhr.send(JSON.stringify(seen))
    }
    // The client's download window: its range and every value it showed.
    function watchDownload() {
        automationRoot.showDownload(0, 0)
        automationRoot.finishDownload()
        var view = find("downloadView")
        seen = { max: -1, values: [], shown: false }
        view.maxChanged.connect(function() { var s = seen; s.max = view.max; seen = s })
        view.valueChanged.connect(function() { var s = seen; s.values.push(view.value); seen = s })
        view.visibleChanged.connect(function() { if (view.visible) { var s = seen; s.shown = true; seen = s } })
    }

    property int step: 0
    property int waited: 0
    property var clientSteps: [
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        function() {
            var row = find("lessonRow_%1")
            if (!row) { if (++waited > 40) fail("no row for lesson %1"); step--; return }
            var button = find("enterButton", row)
            if (button.text !== "查看录播") fail("button says " + button.text)
            watchDownload()
            automationRoot.enterClassRoom = false
            button.clicked()
        },
        // Until the player has ended (the lists reload then).
        function() { if (!automationRoot.enterClassRoom) { if (++waited > 600) fail("player did not end"); step-- } },
        function() { save(resultPath + ".client") },
        function() { Qt.exit(0) }
    ]
    property var playerSteps: [
        function() {
            var s = seen
            s.title = automationRoot.title; s.notice = player.notice; s.duration = player.duration
            s.commands = player.commandCount; s.playingAtStart = player.playing
            seen = s
            player.pause()
            player.seek(40000)
        },
        function() { var s = seen; s.at40 = state(); seen = s; shot("29-player-page1") },
        function() { player.seek(100000) },
        function() { var s = seen; s.at100 = state(); seen = s; shot("30-player-page2") },
        function() { player.seek(10000); player.setSpeed(2); player.play() },
        function() {},
        function() { var s = seen; s.played = state(); s.speed = player.speed; seen = s; player.pause(); save(resultPath) },
        function() { Qt.exit(0) }
    ]
    property var t: Timer {
        interval: 300; running: true; repeat: true
        onTriggered: {
            var steps = automation.inPlayer ? automation.playerSteps : automation.clientSteps
            running = false; steps[automation.step](); automation.step++; running = automation.step < steps.length
        }
    }
}
