// tst_clientmain: the main window of the real client, one case per run. The
// test fills in %1, the case's name, and %2, the address of the file that
// tells the evaluation case the sandbox has logged the evaluation.
import QtQuick 2.15
QtObject {
    readonly property string caseName: "%1"
    readonly property string markerUrl: "%2"

    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(name, item.children[i])
            if (found) return found
        }
        return null
    }
    // Ends the script's step too: a later Qt.exit(0) in it must not win.
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3); throw new Error(why) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 50; repeat: true }', automationRoot)
        // Stopped while step() runs: a blocking request inside it spins the
        // event loop, and the poll must not enter step() again meanwhile.
        poll.triggered.connect(function() {
            poll.stop()
            if (step()) return
            if (Date.now() - started > ms) fail(why)
            else poll.start()
        })
        poll.start()
    }

    // Signs the demo student in and waits for the schedule page's rows.
    function signIn(then) {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "kelo2026"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
        waitFor(8000, function() {
            var page = find("schedulePage")
            if (!page || page.rows.length === 0) return false
            then(page)
            return true
        }, "no lessons today")
    }
    // Calls fn with every row of the day's list, each brought into view
    // first: the list makes only the rows it shows, and which rows those are
    // depends on the hour.
    function eachDayRow(fn) {
        var list = find("dayList")
        for (var j = 0; j < list.count; ++j) {
            list.positionViewAtIndex(j, ListView.Contain)
            list.forceLayout()
            if (list.itemAtIndex(j) && fn(list.itemAtIndex(j)) === true) return
        }
    }

    // The connection states the main window was told of.
    property var connectionStates: []
    property var connectionWatch: Connections {
        target: automationRoot.pingMgr
        function onSigCurrentInternetStatus(internetStatus) { connectionStates.push(internetStatus) }
    }

    function scheduleShowsTodaysLessons() {
        signIn(function(page) {
            var kinds = {}
            var list = find("dayList")
            for (var i = 0; i < page.rows.length; ++i) {
                var row = page.rows[i]
                if (row.startTime.indexOf(" ") !== 10) fail("row not shaped: " + row.startTime)
            }
            // Every state of the day appears among the rows' pictures.
            eachDayRow(function(row) {
                var badge = find("badge", row)
                if (badge) kinds[badge.kind] = true
            })
            list.positionViewAtBeginning()
            var wanted = ["inProgress", "ended", "leave", "absent"]
            for (var k = 0; k < wanted.length; ++k)
                if (!kinds[wanted[k]]) fail("no " + wanted[k] + " row among " + JSON.stringify(kinds))
            if (find("networkStatusText").text.indexOf("网络状态: ") !== 0) fail("network status")
            if (find("userNameText").text !== "林小雨") fail("name")
            // The connection state reaches the main window.
            if (connectionStates.length === 0) fail("no connection state")
            if (automationRoot.interNetStatus !== connectionStates[connectionStates.length - 1]) fail("state not shown")
            Qt.exit(0)
        })
    }

    function lessonListFiltersAndPages() {
        signIn(function() {
            automationRoot.openLessonList("")
            var page = find("lessonListPage")
            waitFor(8000, function() {
                if (page.rows.length !== 10) return false
                if (page.pageCount < 3) fail("page count " + page.pageCount)
                if (find("pageText").text !== "1 / " + page.pageCount) fail("pager " + find("pageText").text)
                var first = page.rows[0].lessonId
                page.pageIndex = 2
                page.queryData()
                if (page.rows[0].lessonId === first) fail("same page again")
                find("statusFilter").currentIndex = 4   // ended
                page.restart()
                for (var i = 0; i < page.rows.length; ++i)
                    if (page.rows[i].lessonStatus !== 1) fail("filter let through status " + page.rows[i].lessonStatus)
                page.startDate = "2099/01/01"
                page.restart()
                if (page.rows.length !== 0 || find("listPlaceholder").text !== "暂无课程") fail("empty state")
                Qt.exit(0)
                return true
            }, "list did not load")
        })
    }

    function leaveFlow() {
        signIn(function() {
            automationRoot.openLessonList("")
            var page = find("lessonListPage")
            waitFor(8000, function() {
                if (page.rows.length === 0) return false
                var before = automationRoot.accountMgr.getLeaveLastCount()
                if (before.remainCountYear === undefined) fail("counts")
                // The first row is the furthest lesson ahead: days away.
                page.selectedRow = 0
                var leaveId = page.rows[0].lessonId
                var row = find("listRow_" + leaveId)
                var leave = find("leaveButton", row)
                if (!leave || !leave.visible) fail("no leave button")
                leave.clicked()
                var view = find("leaveView")
                if (!view.visible || view.step !== "rules") fail("rules first: " + view.step)
                var next = find("leaveNext")
                next.clicked()
                if (view.step !== "confirm") fail("confirm step: " + view.step)
                if (find("leaveText").text !== "您正在执行请假操作，请假成功之后将无法撤销请假，确定还要请假吗？") fail(find("leaveText").text)
                next.clicked()
                if (view.step !== "reason") fail("reason step")
                if (next.enabled) fail("empty reason accepted")
                // 55 characters: beyond the counter's 50, the first 49 stay.
                var reason = "家里有事，需要请假一次，谢谢老师。" + "这是一段很长的说明文字，用来检查五十个字的上限是否起作用，多出的字会被截掉。"
                find("leaveReason").text = reason
                if (find("leaveReason").text !== reason.substring(0, 49)) fail("reason not cut: " + find("leaveReason").text.length)
                next.clicked()
                if (view.step !== "success") fail("no success")
                next.clicked()
                if (view.visible) fail("still open")
                // The page reloads and the platform has kept the leave.
                if (page.rows.length === 0 || page.rows[0].lessonId !== leaveId || page.rows[0].lessonStatus !== 2)
                    fail("leave not shown: " + JSON.stringify(page.rows[0]))
                var after = automationRoot.accountMgr.getLeaveLastCount()
                if (after.remainCountYear !== before.remainCountYear - 1) fail("count " + JSON.stringify(after))
                if (!automationRoot.isAskForLeaveViewHasBeShowed) fail("rules flag")
                Qt.exit(0)
                return true
            }, "list did not load")
        })
    }

    function exitDialogLogsOutWithoutQuitting() {
        signIn(function() {
            find("homeView").closeRequested()
            var dialog = find("exitDialog")
            if (!dialog.visible || dialog.logout) fail("quit dialog")
            dialog.visible = false          // 取消
            find("homeView").logoutRequested()
            if (!dialog.visible || !dialog.logout) fail("logout dialog")
            find("exitConfirmButton").clicked()
            if (automationRoot.windowState !== "login") fail("not logged out: " + automationRoot.windowState)
            if (find("passwordField").text !== "") fail("password kept")
            Qt.exit(0)
        })
    }

    function maintenanceSwitchesTheEnvironment() {
        var logo = find("loginLogoArea")
        for (var i = 0; i < 5; ++i) logo.clicked(null)
        var box = find("maintenanceBox")
        if (!box.visible) fail("no password box")
        find("maintenanceField").text = "nope"
        box.tryCode()
        if (find("maintenanceMessage").text !== "请您输入正确的密码!") fail("wrong code accepted")
        find("maintenanceField").text = "qtrelvo"
        box.tryCode()
        var dialog = find("environmentDialog")
        if (!dialog.visible || dialog.selectedRow !== 0) fail("environment dialog " + dialog.selectedRow)
        if (find("environmentConfirm").visible) fail("confirm shown without a change")
        find("stageField").text = "sit01"
        if (!find("environmentConfirm").visible) fail("confirm hidden")
        find("environmentConfirm").clicked()
        waitFor(5000, function() { return false }, "client did not restart")
    }

    function environmentSwitchRestartsOnTheSandbox() {
        if (automationRoot.strStage === "sit01") {
            signIn(function() { Qt.exit(0) })
            return
        }
        for (var i = 0; i < 5; ++i) find("loginLogoArea").clicked(null)
        find("maintenanceField").text = "qtrelvo"
        find("maintenanceBox").tryCode()
        find("stageField").text = "sit01"
        find("environmentConfirm").clicked()
        waitFor(5000, function() { return false }, "client did not restart")
    }

    function enterFromTheScheduleAndEvaluate() {
        signIn(function(page) {
            var button = null
            eachDayRow(function(row) {
                var b = find("enterButton", row)
                if (b && b.enabled && b.text === "进入教室") button = b
                return button !== null
            })
            if (!button) fail("no enterable lesson today")
            button.clicked()
            if (!find("enteringView").visible) fail("no entering view")
            // The classroom stand-in ends after half a second: entering is possible again.
            waitFor(8000, function() {
                if (find("enteringView").visible || !automationRoot.enterClassRoom) return false
                automationRoot.showEvaluateView("880007")
                find("answerOneYes").clicked()
                if (find("evaluateSubmit").enabled) fail("submit with one answer")
                find("answerTwoNo").clicked()
                find("evaluateSubmit").clicked()
                // The evaluation goes out asynchronously: the program ends once the
                // sandbox has logged it (the test marks that in a file).
                waitFor(8000, function() {
                    var marker = new XMLHttpRequest()
                    marker.open("GET", markerUrl, false)
                    marker.send()
                    if (marker.responseText !== "1") return false
                    Qt.exit(0)
                    return true
                }, "the evaluation never left")
                return true
            }, "the classroom never ended")
        })
    }

    function everyPageAndDialogLoadsCleanly() {
        signIn(function() {
            var home = automationRoot.home()
            home.setActiveView(4, 0)
            if (!find("remindPage")) fail("reminder page")
            home.setActiveView(5, 0)
            if (!find("sqPage")) fail("SQ page")
            home.setActiveView(1, 0)
            home.setActiveView(0, 0)
            home.contactRequested()
            automationRoot.showEvaluateView("880007")
            automationRoot.showMessageBox("一条很长的提示信息，用来检查消息框的换行和布局是否正常")
            automationRoot.showStatusNotice("还未开始上课，暂时无法旁听")
            automationRoot.showDownload(0, -1)
            automationRoot.updateDownload(10)
            automationRoot.finishDownload()
            waitFor(3000, function() {
                if (find("remindPage").reminds.length === 0) return false
                Qt.exit(0)
                return true
            }, "reminders did not load")
        })
    }

    function mainViewIsMadeBehindTheLoginWindow() {
        waitFor(10000, function() {
            var loader = find("homeLoader")
            if (!loader.item) return false
            if (loader.visible || !find("loginView").visible) fail("main view shown before sign-in")
            Qt.exit(0)
            return true
        }, "the main view was never made")
    }

    function headPictureFromTheWebOnly() {
        signIn(function() {
            var head = find("headPicture")
            var home = find("homeView")
            var large = home.headPicture
            if (large.indexOf("/static/large/2400x1600.png") < 0) fail("profile picture " + large)
            waitFor(8000, function() {
                if (head.status === Image.Error) fail("the profile's picture did not load")
                if (head.source.toString() !== large || head.status !== Image.Ready) return false
                // 2400×1600 cropped into 64×64: decoded to 96×64, not at its own size.
                if (head.implicitWidth !== 96 || head.implicitHeight !== 64)
                    fail("decoded at " + head.implicitWidth + "x" + head.implicitHeight)
                var others = ["file:///etc/hostname", "data:image/png;base64,iVBORw0KGgo=", "ftp://127.0.0.1/head.png",
                              "/tmp/head.png", "http:///head.png", "javascript:alert(1)"]
                for (var i = 0; i < others.length; ++i) {
                    home.headPicture = others[i]
                    if (head.source.toString() !== head.defaultPicture) fail(others[i] + " loaded as " + head.source)
                }
                home.headPicture = large
                if (head.source.toString() !== large) fail("the web picture is not shown again")
                Qt.exit(0)
                return true
            }, "the head picture never loaded")
        })
    }

    Component.onCompleted: {
        switch (caseName) {
        case "scheduleShowsTodaysLessons": scheduleShowsTodaysLessons(); break
        case "lessonListFiltersAndPages": lessonListFiltersAndPages(); break
        case "leaveFlow": leaveFlow(); break
        case "exitDialogLogsOutWithoutQuitting": exitDialogLogsOutWithoutQuitting(); break
        case "maintenanceSwitchesTheEnvironment": maintenanceSwitchesTheEnvironment(); break
        case "environmentSwitchRestartsOnTheSandbox": environmentSwitchRestartsOnTheSandbox(); break
        case "enterFromTheScheduleAndEvaluate": enterFromTheScheduleAndEvaluate(); break
        case "everyPageAndDialogLoadsCleanly": everyPageAndDialogLoadsCleanly(); break
        case "mainViewIsMadeBehindTheLoginWindow": mainViewIsMadeBehindTheLoginWindow(); break
        case "headPictureFromTheWebOnly": headPictureFromTheWebOnly(); break
        default: fail("no case " + caseName)
        }
    }
}
