// Loaded into roomview by tst_roomview through KE_AUTOMATION: shows a long
// courseware picture, scrolls it, then hands the board a sent screenshot the
// way the upload reply does, and prints what the board shows afterwards as
// one JSON line ("ROOMVIEW-PICTURE "). Ends the program with 8 (9 when the
// long picture never showed). %HOST% is filled in by the test.
import QtQuick 2.12

Item {
    property int stage: 0
    property int ticks: 0
    readonly property var board: automationRoot.trailBoard.parent
    readonly property string picture: "http://%HOST%/demo/courseware/2.png"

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
                var background = find(board, "background")
                if (++ticks > 400) {
                    console.log("ROOMVIEW-PICTURE timed out at stage " + stage)
                    Qt.exit(9)
                }
                switch (stage) {
                case 0:
                    // After the window has replayed the recorded board, which
                    // puts the lesson's own page on the board.
                    if (!automationRoot.contentLoaded)
                        return
                    board.showLong("http://%HOST%/demo/long/4000.png")
                    stage = 1
                    break
                case 1:
                    if (!board.longShown || board.longHeight <= midHeight)
                        return
                    board.scrollLong(1.5)
                    stage = 2
                    break
                case 2:
                    automationRoot.trailBoard.upLoadSendUrlHttp(
                        JSON.stringify({ result: "success", message: "SUCCESS", data: { url: picture } }))
                    stage = 3
                    break
                case 3:
                    if (background.status === Image.Loading)
                        return
                    var v = { longShown: board.longShown, longPage: board.longPage,
                        scrollBar: find(board, "longScrollBar").visible,
                        source: String(background.source), stretched: background.fillMode === Image.Stretch,
                        ready: background.status === Image.Ready }
                    stage = 4
                    console.log("ROOMVIEW-PICTURE " + JSON.stringify(v))
                    Qt.exit(8)
                }
            } finally {
                stepping = false
            }
        }
    }
}
