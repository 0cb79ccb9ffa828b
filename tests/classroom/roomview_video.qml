// Loaded into roomview by tst_roomvideo through KE_AUTOMATION. Watches the
// teacher's video tile while the test's sandbox runs the lesson: reports when
// the teacher's moving picture and voice level are shown, then when the tile
// has put up the placeholder (the test silences the teacher's camera), then
// each route change and the pictures that follow it. Pictures of the window
// go to %SHOTS%. Ends with 8 (9: timed out).
import QtQuick 2.12

Item {
    id: script
    property int stage: 0
    property int ticks: 0
    property int aisles: 0
    property int framesAtAisle: 0
    readonly property var channel: automationRoot ? automationRoot.mediaChannel : null
    property var tile: null
    property var level: null
    property var own: null
    property int ownAtFlowing: 0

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
    function say(text) {
        console.log("ROOMVIDEO " + text)
    }
    function shoot(name, then) {
        automationRoot.contentItem.grabToImage(function(result) {
            result.saveToFile("%SHOTS%/" + name)
            then()
        })
    }
    function geometry() {
        var p = tile.mapToItem(automationRoot.contentItem, 0, 0)
        return { x: p.x, y: p.y, width: tile.width, height: tile.height }
    }

    Connections {
        target: channel
        function onSigAisleFinished() {
            aisles += 1
            framesAtAisle = tile ? tile.frameCount : 0
            say("AISLE " + aisles)
        }
    }

    Timer {
        property bool stepping: false
        interval: 50; running: true; repeat: true
        onTriggered: {
            // A step that waits for an answer runs the event loop, and this
            // timer with it: no second step starts meanwhile.
            if (stepping)
                return
            stepping = true
            try {
                if (++ticks > 1600) {
                    say("TIMEOUT " + stage)
                    Qt.exit(9)
                }
                if (!tile) {
                    tile = find(automationRoot.contentItem, "teacherVideo")
                    level = find(automationRoot.contentItem, "teacherVideoLevel")
                    return
                }
                switch (stage) {
                case 0:
                    if (tile.frameCount < 20 || level.level <= 0)
                        return
                    stage = 1
                    shoot("45-classroom-teacher-video.png", function() {
                        say("SHOWN " + JSON.stringify({ frames: tile.frameCount, level: level.level, tile: geometry(),
                            teacherId: channel.teacherId }))
                        stage = 2
                    })
                    break
                case 2:
                    if (!tile.placeholderShown)
                        return
                    stage = 3
                    shoot("46-classroom-video-placeholder.png", function() {
                        say("PLACEHOLDER " + JSON.stringify({ tile: geometry() }))
                        stage = 4
                    })
                    break
                case 4:
                    // After each route change, the teacher's pictures go on.
                    if (aisles < 1 || tile.frameCount < framesAtAisle + 15 || tile.placeholderShown)
                        return
                    say("FLOWING 1")
                    stage = 5
                    break
                case 5:
                    if (aisles < 2 || tile.frameCount < framesAtAisle + 15)
                        return
                    say("FLOWING 2")
                    own = find(automationRoot.contentItem, "ownVideo")
                    ownAtFlowing = own.frameCount
                    stage = 6
                    break
                case 6:
                    // Our own pictures go on for a second on the way back, so the
                    // test can see them reach the teacher before the program ends.
                    if (own.frameCount < ownAtFlowing + 30)
                        return
                    stage = 7
                    Qt.exit(8)
                    break
                }
            } finally {
                stepping = false
            }
        }
    }

    // The courseware window neither enters the room nor shows the video
    // tiles by itself: once it has replayed the recorded board, the board
    // connects (the lesson start builds the media routes) and the tiles show.
    function connect() {
        find(automationRoot.contentItem, "videoColumn").visible = true
        automationRoot.trailBoard.setChangeOldIpToNew()
    }
    Connections {
        target: automationRoot
        function onContentLoadedChanged() { script.connect() }
    }
    Component.onCompleted: if (automationRoot.contentLoaded) connect()
}
