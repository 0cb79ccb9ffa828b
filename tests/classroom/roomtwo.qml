// Loaded into each of two roomviews in one room by tst_roomlive through
// KE_AUTOMATION. Classroom "a" draws with the mouse once the lesson runs: a
// red stroke on the board, then a triangle and a turned ellipse placed on
// their shape panels and confirmed. When the room shows the teacher's pointer
// at (0.123, 0.456) -- the test's sign that everything drawn has arrived --
// each classroom draws its page again and saves the board as
// %OUT%/<role>.png. With %SHOTS% not empty it also saves window pictures
// there: the two panels while a handle is held, and each classroom at the end.
import QtQuick 2.12

Item {
    id: script
    property string role: "%ROLE%"
    property string outDir: "%OUT%"
    property string shotDir: "%SHOTS%"
    property var board: automationRoot.trailBoard
    property bool lessonRuns: false
    property bool busy: false
    property int stage: 0
    property int ticks: 0
    property var panel: null

    function say(text) {
        console.log("ROOMLIVE " + text)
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
    function press(item, p) { automationInput.press(item, p.x, p.y) }
    function moveTo(item, p) { automationInput.move(item, p.x, p.y) }
    function release(item, p) { automationInput.release(item, p.x, p.y) }
    // A drag in even steps.
    function drag(item, from, to, steps, up) {
        press(item, from)
        for (var i = 1; i <= steps; ++i)
            moveTo(item, Qt.point(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps))
        if (up)
            release(item, to)
    }
    function click(name) {
        var button = find(panel, name)
        press(button, Qt.point(15, 15))
        release(button, Qt.point(15, 15))
    }
    // The shape as the panel would hand it over, in panel pixels.
    function shapeOf(item) {
        return JSON.parse(item.doneBtnClicked)
    }
    function around(c, r, degrees) {
        var t = degrees * Math.PI / 180
        return Qt.point(c.x + r * Math.cos(t), c.y + r * Math.sin(t))
    }
    // A window picture, then the next stage.
    function shot(name, next) {
        if (shotDir === "") {
            stage = next
            return
        }
        busy = true
        automationRoot.contentItem.grabToImage(function(result) {
            result.saveToFile(shotDir + "/" + name)
            busy = false
            stage = next
        })
    }

    Connections {
        target: board
        function onSigPromptInterface(interfaces) {
            if (interfaces === "22")
                script.lessonRuns = true
        }
        function onSigPointerPosition(xPoint, yPoint) {
            if (Math.abs(xPoint - 0.123) > 1e-6 || Math.abs(yPoint - 0.456) > 1e-6)
                return
            // Both classrooms draw the page from its commands, then save it.
            board.getOffSetImage(0, 0, 1)
            board.grabToImage(function(result) {
                result.saveToFile(script.outDir + "/" + script.role + ".png")
                if (script.shotDir === "") {
                    script.say("SAVED " + script.role)
                    return
                }
                automationRoot.contentItem.grabToImage(function(window) {
                    window.saveToFile(script.shotDir + "/"
                        + (script.role === "a" ? "52-two-classrooms-a.png" : "53-two-classrooms-b.png"))
                    script.say("SAVED " + script.role)
                })
            })
        }
    }

    Timer {
        property bool stepping: false
        interval: 100; running: script.role === "a"; repeat: true
        onTriggered: {
            // A step that waits for an answer runs the event loop, and this
            // timer with it: no second step starts meanwhile.
            if (stepping)
                return
            stepping = true
            try {
                if (script.busy)
                    return
                if (++script.ticks > 600) {
                    script.say("TIMEOUT at stage " + script.stage)
                    running = false
                    return
                }
                var w = board.width, h = board.height
                switch (script.stage) {
                case 0:
                    if (script.lessonRuns)
                        script.stage = 1
                    break
                case 1: {
                    // A red stroke, a wave across the upper left of the board.
                    board.setPenColor(1)
                    board.changeBrushSize(0.007812)
                    script.press(board, Qt.point(0.15 * w, 0.25 * h))
                    for (var i = 1; i <= 24; ++i)
                        script.moveTo(board, Qt.point((0.15 + 0.3 * i / 24) * w, (0.25 + 0.05 * Math.sin(i / 4)) * h))
                    script.release(board, Qt.point(0.45 * w, (0.25 + 0.05 * Math.sin(6)) * h))
                    script.say("STROKE")
                    script.stage = 2
                    break
                }
                case 2: {
                    // The triangle: moved to the right, enlarged with the wheel,
                    // its apex held a little off the middle of its base.
                    board.openPolygonPanel(3)
                    var overlay = find(automationRoot.contentItem, "shapeOverlay")
                    script.panel = overlay.panel
                    // One panel at a time: a second request is ignored.
                    board.openEllipsePanel()
                    script.say("ONE PANEL " + (overlay.panel === script.panel && find(overlay, "ellipsePanel") === null))
                    var tri = find(script.panel, "polygonPanel")
                    script.drag(tri, Qt.point(tri.width / 2, tri.height / 2), Qt.point(tri.width * 0.68, tri.height * 0.4),
                        8, true)
                    for (var k = 0; k < 6; ++k)
                        automationInput.wheel(tri, tri.width * 0.68, tri.height * 0.4, 120)
                    var t = script.shapeOf(tri).trail
                    var apex = Qt.point(t[0].x * tri.width, t[0].y * tri.height)
                    script.drag(tri, apex, Qt.point(apex.x + tri.width * 0.009, apex.y - tri.height * 0.06), 6, false)
                    script.shot("50-polygon-panel.png", 3)
                    break
                }
                case 3: {
                    var held = find(script.panel, "polygonPanel")
                    var top = script.shapeOf(held).trail[0]
                    script.release(held, Qt.point(top.x * held.width, top.y * held.height))
                    script.click("confirmButton")
                    script.say("TRIANGLE")
                    script.stage = 4
                    break
                }
                case 4: {
                    // The ellipse: moved to the lower left, made wider, turned.
                    board.openEllipsePanel()
                    script.panel = find(automationRoot.contentItem, "shapeOverlay").panel
                    var el = find(script.panel, "ellipsePanel")
                    var s = script.shapeOf(el)
                    var c = Qt.point((+s.x + s.width / 2) * el.width, (+s.y + s.height / 2) * el.height)
                    var to = Qt.point(el.width * 0.3, el.height * 0.62)
                    script.drag(el, c, to, 8, true)
                    s = script.shapeOf(el)
                    var right = Qt.point((+s.x + +s.width) * el.width, (+s.y + s.height / 2) * el.height)
                    script.drag(el, right, Qt.point(right.x + el.width * 0.06, right.y), 7, true)
                    // Pulled round, well outside the shape and its handles.
                    var far = el.width * 0.2
                    script.press(el, script.around(to, far, 0))
                    for (var j = 1; j <= 7; ++j)
                        script.moveTo(el, script.around(to, far, 35 * j / 7))
                    script.release(el, script.around(to, far, 35))
                    // Its right handle held out a little: the guide lines show.
                    s = script.shapeOf(el)
                    var half = s.width * el.width / 2
                    var handle = script.around(to, half, +s.angle)
                    script.drag(el, handle, script.around(to, half + 10, +s.angle), 3, false)
                    script.shot("51-ellipse-panel.png", 5)
                    break
                }
                case 5: {
                    var ellipse = find(script.panel, "ellipsePanel")
                    var e = script.shapeOf(ellipse)
                    var rx = e.width * ellipse.width / 2
                    var cx = (+e.x + e.width / 2) * ellipse.width, cy = (+e.y + e.height / 2) * ellipse.height
                    script.release(ellipse, script.around(Qt.point(cx, cy), rx, +e.angle))
                    script.click("confirmButton")
                    script.say("ELLIPSE")
                    script.say("DRAWN " + (find(automationRoot.contentItem, "shapeOverlay").visible ? "open" : "closed"))
                    script.stage = 6
                    running = false
                    break
                }
                }
            } finally {
                stepping = false
            }
        }
    }
    // The courseware window does not enter the room by itself: once it has
    // replayed the recorded board, the board connects and takes the pen.
    function connect() {
        board.enabled = true
        board.setChangeOldIpToNew()
    }
    Connections {
        target: automationRoot
        function onContentLoadedChanged() { script.connect() }
    }
    Component.onCompleted: {
        say("READY " + role + " " + (board !== undefined && board !== null))
        if (automationRoot.contentLoaded)
            connect()
    }
}
