// Loaded into the live classroom by tst_liveroom through KE_AUTOMATION.
// Reports what the window shows and the room tells it, one line each, and
// acts as the student would: draws `burst` strokes with the mouse whenever the
// teacher grants the pen (stroke n runs down from x = 0.05 + 0.02 n, y 0.6),
// tries once more when the pen is taken back, raises the hand once the lesson
// runs. When the teacher's pointer shows at (0.123, 0.456) -- the test's sign
// that everything before it has arrived -- the board is saved as
// %OUT%/<role>-<k>.png, and with %SHOTS% not empty the window as
// %SHOTS%/<role>-<k>.png, and once the lesson is over as %SHOTS%/<role>-over.png.
import QtQuick 2.12

Item {
    id: script
    property string role: "%ROLE%"
    property string outDir: "%OUT%"
    property string shotDir: "%SHOTS%"
    property int burst: 1
    property bool raise: true
    property var board: automationRoot ? automationRoot.trailBoard : null
    property int strokes: 0
    property int saved: 0
    property bool hadPen: false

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
    function shown(name) {
        var item = find(automationRoot.contentItem, name)
        return item !== null && item.visible
    }
    function stroke() {
        strokes += 1
        var w = board.width, h = board.height
        var x = (0.05 + 0.02 * strokes) * w
        automationInput.press(board, x, 0.6 * h)
        for (var i = 1; i <= 4; ++i)
            automationInput.move(board, x + i * 0.002 * w, (0.6 + 0.05 * i) * h)
        automationInput.release(board, x + 0.008 * w, 0.8 * h)
    }

    Connections {
        target: liveRoom
        function onPrompt(text) { say("TIP " + text) }
        function onLessonStartedChanged() {
            say("STARTED " + liveRoom.lessonStarted)
            if (script.raise && liveRoom.handsUpAvailable) {
                liveRoom.raiseHand()
                say("HAND " + liveRoom.handRaised)
            }
        }
        function onHandRaisedChanged() { say("RAISED " + liveRoom.handRaised) }
        function onPenGrantedChanged() {
            say("PEN " + liveRoom.penGranted + " " + board.enabled)
            if (liveRoom.penGranted) {
                script.hadPen = true
                board.changeBrushSize(0.007812)
                board.setPenColor(3)
                for (var i = 0; i < script.burst; ++i)
                    script.stroke()
                say("DREW " + script.strokes)
            } else if (script.hadPen) {
                script.stroke()
                say("TRIED " + script.strokes)
            }
        }
        function onLessonOverChanged() {
            say("OVER " + liveRoom.lessonOver)
            if (script.shotDir !== "")
                automationRoot.contentItem.grabToImage(function(window) {
                    window.saveToFile(script.shotDir + "/" + script.role + "-over.png")
                    say("SHOT over")
                })
        }
    }
    Connections {
        target: board
        function onSigChangeTotalPage(totalPage) { say("TOTAL " + totalPage) }
        function onSigPromptInterface(interfaces) { say("PROMPT " + interfaces) }
        function onSigNetworkOnline(online) { say("ONLINE " + online) }
        function onSigPointerPosition(xPoint, yPoint) {
            if (Math.abs(xPoint - 0.123) > 1e-6 || Math.abs(yPoint - 0.456) > 1e-6)
                return
            var k = ++script.saved
            board.getOffSetImage(0, 0, 1)
            board.grabToImage(function(result) {
                result.saveToFile(script.outDir + "/" + script.role + "-" + k + ".png")
                if (script.shotDir === "") {
                    say("SAVED " + k)
                    return
                }
                automationRoot.contentItem.grabToImage(function(window) {
                    window.saveToFile(script.shotDir + "/" + script.role + "-" + k + ".png")
                    say("SAVED " + k)
                })
            })
        }
    }
    Component.onCompleted: {
        say("WINDOW " + JSON.stringify({ tools: shown("toolColumn"), handsUp: shown("handsUpButton"),
            video: shown("videoColumn"), own: shown("ownVideo"), listener: liveRoom.listener,
            self: liveRoom.selfId, room: liveRoom.roomId }))
    }
}
