// Loaded into the live classroom by tst_liveroomvideo through KE_AUTOMATION.
// Watches the teacher's video tile while the test's sandbox runs the lesson:
// reports when the teacher's moving picture and voice level show ("SHOWN"),
// then, after each route change, when the teacher's pictures go on
// ("FLOWING n"). With %SHOTS% not empty the window is saved as
// %SHOTS%/%ROLE%-shown.png when shown.
import QtQuick 2.12

Item {
    id: script
    property string role: "%ROLE%"
    property string shotDir: "%SHOTS%"
    property int stage: 0
    property int aisles: 0
    property int framesAtAisle: 0
    readonly property var channel: automationRoot ? automationRoot.mediaChannel : null
    property var tile: null
    property var level: null

    function say(text) {
        console.log("LIVEROOM " + text)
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

    Connections {
        target: channel
        function onSigAisleFinished() {
            script.aisles += 1
            script.framesAtAisle = script.tile ? script.tile.frameCount : 0
            say("AISLE " + script.aisles)
        }
    }
    Connections {
        target: liveRoom
        function onPrompt(text) { say("TIP " + text) }
    }

    Timer {
        interval: 50; running: true; repeat: true
        onTriggered: {
            if (!automationRoot)
                return
            if (!script.tile) {
                script.tile = find(automationRoot.contentItem, "teacherVideo")
                script.level = find(automationRoot.contentItem, "teacherVideoLevel")
                return
            }
            switch (script.stage) {
            case 0:
                if (script.tile.frameCount < 20 || script.level.level <= 0)
                    return
                script.stage = 1
                var report = function() {
                    say("SHOWN " + JSON.stringify({ frames: script.tile.frameCount, level: script.level.level,
                        teacherId: script.channel.teacherId }))
                    script.stage = 2
                }
                if (script.shotDir === "")
                    report()
                else
                    automationRoot.contentItem.grabToImage(function(result) {
                        result.saveToFile(script.shotDir + "/" + script.role + "-shown.png")
                        report()
                    })
                break
            case 2:
            case 3:
                // After each route change, the teacher's pictures go on.
                if (script.aisles < script.stage - 1 || script.tile.frameCount < script.framesAtAisle + 15)
                    return
                say("FLOWING " + (script.stage - 1))
                script.stage += 1
                break
            }
        }
    }
}
