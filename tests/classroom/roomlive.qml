// Loaded into roomview by tst_roomlive through KE_AUTOMATION. The window does
// not enter the room by itself: this script tells the board to connect, the
// way the network dialog does. Reports what the
// whiteboard tells the window, one line each, and draws `burst` trail strokes
// of its own every time the room has been entered and synchronised while the
// lesson runs (numbered on from 1). Each stroke is three points at
// x = n × 0.05, y 0.1, 0.15 and 0.2: the test knows what was drawn.
import QtQuick 2.12

Item {
    property var board: automationRoot.trailBoard
    property int burst: 1
    property int strokes: 0

    function say(text) {
        console.log("ROOMLIVE " + text)
    }
    function point(x, y) {
        return '{"x":"' + x.toFixed(6) + '","y":"' + y.toFixed(6) + '"}'
    }
    function stroke() {
        for (var i = 0; i < burst; ++i)
            strokeOne()
    }
    function strokeOne() {
        strokes += 1
        var x = strokes * 0.05
        board.setSendStudentId('{"command":"trail","content":{"color":"000000","trail":['
            + point(x, 0.1) + ',' + point(x + 0.01, 0.15) + ',' + point(x + 0.02, 0.2)
            + '],"type":"pencil","width":"0.000997","widthType":"0"},"domain":"draw"}')
        say("STROKE " + strokes)
    }

    Connections {
        target: board
        function onSigPromptInterface(interfaces) {
            say("PROMPT " + interfaces)
            if (interfaces === "22")
                stroke()
        }
        function onSigNetworkOnline(online) { say("ONLINE " + online) }
        function onSigChangeTotalPage(totalPage) { say("TOTAL " + totalPage) }
        function onSigChangeCurrentPage(currentPage) { say("PAGE " + currentPage) }
        function onAutoChangeIpResult(autoChangeIpStatus) { say("ROUTE " + autoChangeIpStatus) }
    }
    // Once the window has replayed the recorded board.
    function connect() {
        say("READY " + (board !== undefined && board !== null))
        board.setChangeOldIpToNew()
    }
    Connections {
        target: automationRoot
        function onContentLoadedChanged() { connect() }
    }
    Component.onCompleted: if (automationRoot.contentLoaded) connect()
}
