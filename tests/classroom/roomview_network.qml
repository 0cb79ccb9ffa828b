// Loaded into roomview by tst_roomview through KE_AUTOMATION: opens the
// network view over the classroom window (its reports go to the board as the
// window would send them), waits for the graded routes, saves a picture of
// the window to %SHOT% (when given), picks the second route, then walks the
// automatic route-change dialog through its three states. Prints what it saw
// as one JSON line ("ROOMVIEW-NETWORK ") and ends the program with 8 (9 on a
// time-out).
import QtQuick 2.12

Item {
    property int stage: 0
    property int ticks: 0
    property var seen: ({})
    property var view: null
    property var dialog: null
    readonly property string shot: "%SHOT%"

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
    function rows() {
        var out = []
        for (var i = 0; i < view.routes.length; ++i) {
            var r = view.routes[i]
            out.push([r.name, r.address, r.grade, find(view, "routeTick" + i).visible,
                String(find(view, "routeGrade" + i).color)])
        }
        return out
    }

    Component.onCompleted: {
        var root = automationRoot.contentItem
        view = Qt.createComponent("qrc:/NetworkView.qml").createObject(root, { z: 20, visible: false })
        view.x = (root.width - view.width) / 2
        view.y = 60
        view.serverReport.connect(function(text) { automationRoot.trailBoard.setSigSendIpLostDelay(text) })
        view.routeChanged.connect(function() { automationRoot.trailBoard.setChangeOldIpToNew() })
        dialog = Qt.createComponent("qrc:/RouteChangeDialog.qml").createObject(root, { z: 21 })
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
                if (++ticks > 600) {
                    console.log("ROOMVIEW-NETWORK timed out at stage " + stage)
                    Qt.exit(9)
                }
                switch (stage) {
                case 0:
                    seen.hiddenBefore = !view.visible
                    view.open()
                    seen.refreshingAtOpen = view.refreshing
                    stage = 1
                    break
                case 1:
                    if (view.refreshing || view.routes.length === 0)
                        return
                    seen.routes = rows()
                    seen.level = view.level
                    stage = 2
                    if (shot.charAt(0) === "%") {
                        stage = 3
                        return
                    }
                    automationRoot.contentItem.grabToImage(function(result) {
                        seen.saved = result.saveToFile(shot)
                        stage = 3
                    })
                    break
                case 2:
                    break
                case 3:
                    view.pick(view.routes[1].address)
                    seen.picked = rows()
                    stage = 4
                    break
                case 4:
                    var text = find(dialog, "routeChangeText")
                    dialog.onResult("showAutoChangeIpview")
                    seen.changing = [dialog.visible, text.text, find(dialog, "routeChangeOk").visible]
                    dialog.onResult("autoChangeIpSuccess")
                    seen.changed = dialog.visible
                    dialog.onResult("autoChangeIpFail")
                    seen.failed = [dialog.visible, text.text, find(dialog, "routeChangeOk").visible]
                    console.log("ROOMVIEW-NETWORK " + JSON.stringify(seen))
                    Qt.exit(8)
                    break
                }
            } finally {
                stepping = false
            }
        }
    }
}
