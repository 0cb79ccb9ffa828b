// tst_clientwalk: the screens as a student meets them, one walk per run. The
// test fills in %1, the walk's name.
import QtQuick 2.15
QtObject {
    id: walk
    readonly property string name: "%1"

    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(name, item.children[i])
            if (found) return found
        }
        return null
    }
    // Ends the walk: a later Qt.exit(0) of the same step must not win.
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3); throw new Error(why) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 50; repeat: true }', automationRoot)
        poll.triggered.connect(function() {
            poll.stop()
            if (step()) return
            if (Date.now() - started > ms) fail(why)
            else poll.start()
        })
        poll.start()
    }
    function signIn(password, then) {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = password
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in with " + password)
        waitFor(8000, function() {
            var page = find("schedulePage")
            if (!page || page.rows.length === 0) return false
            then(page)
            return true
        }, "no lessons today")
    }
    // The page's own lesson adapter (a property of the page, not an item).
    function adapterOf(page) {
        for (var i = 0; i < page.data.length; ++i)
            if (page.data[i].getStudentLessonListInfo !== undefined) return page.data[i]
        return null
    }
    function check(condition, why) { if (!condition) fail(why) }

    // ------------------------------------------------------------ walks
    function password() {
        signIn("kelo2026", function() {
            find("menuArea0").clicked(null)                 // 修改密码
            var view = find("passwordView")
            check(find("passwordBackdrop").visible && view.visible, "the password screen did not open")
            check(find("oldPasswordField").text === "kelo2026", "not preset with the login password")
            var message = find("passwordMessage")
            find("oldPasswordField").text = "wrong"
            view.submit()
            check(message.text === "当前密码不正确", "wrong current password: " + message.text)
            find("oldPasswordField").input.insert(5, "x")
            check(message.text === "", "message kept after typing")
            find("oldPasswordField").text = "kelo2026"
            view.submit()
            check(message.text === "请输入新密码", "empty new password: " + message.text)
            find("newPasswordField").text = "kelo2027"
            view.submit()
            check(message.text === "请再次输入新密码", "empty confirmation: " + message.text)
            find("confirmPasswordField").text = "kelo2028"
            view.submit()
            check(message.text === "再次输入密码不一致!", "different entries: " + message.text)
            find("confirmPasswordField").text = "kelo2027"
            view.submit()
            check(automationRoot.windowState === "login", "not back at the login window")
            check(find("passwordField").text === "", "password kept")
            check(!find("passwordBackdrop").visible, "password screen still shown")
            // The platform took the new password.
            signIn("kelo2027", function() { Qt.exit(0) })
        })
    }

    function loginMessage() {
        var message = find("loginMessage")
        find("loginNameField").text = "13800138000"
        find("passwordField").text = ""
        find("loginView").submit()
        check(message.text === "请您输入密码", "no message for the empty password: " + message.text)
        find("passwordField").input.insert(0, "wrong")
        check(message.text === "", "message kept after typing the password")
        find("loginView").submit()
        check(automationRoot.windowState === "login" && message.text !== "", "a wrong password signed in")
        find("loginNameField").input.insert(11, "9")
        check(message.text === "", "message kept after typing the name")
        Qt.exit(0)
    }

    function version() {
        check(automationRoot.windowState === "version", "no version screen: " + automationRoot.windowState)
        check(!find("skipUpdateButton").enabled, "a forced update can be skipped")
        // The screen says what the version check found, nothing more.
        var texts = []
        var collect = function(item) {
            if (item.visible === false) return
            if (item.text !== undefined && typeof item.text === "string" && item.text !== "") texts.push(item.text)
            for (var i = 0; i < item.children.length; ++i) collect(item.children[i])
        }
        collect(find("updateView"))
        var allowed = ["×", "星", "暂不更新", "立即更新", "软件有新版本！"]   // "星": the logo
        for (var i = 0; i < texts.length; ++i)
            check(allowed.indexOf(texts[i]) >= 0, "text not on the version screen: " + texts[i])
        check(texts.indexOf("软件有新版本！") >= 0 && texts.indexOf("×") >= 0, "texts " + JSON.stringify(texts))
        // Quitting from here, through the close mark and its dialog.
        find("updateCloseArea").clicked(null)
        var dialog = find("exitDialog")
        check(dialog.visible && !dialog.logout, "no quit dialog")
        find("exitConfirmButton").clicked()
        waitFor(8000, function() { return false }, "the client did not quit")
    }

    function lessonList() {
        signIn("kelo2026", function() {
            automationRoot.openLessonList("")
            var page = find("lessonListPage")
            waitFor(8000, function() {
                if (page.rows.length === 0) return false
                var status = find("statusFilter"), subject = find("subjectFilter")
                check(status.opened !== undefined && subject.opened !== undefined, "not the window's drop-down")
                check(status.currentText === "全部状态" && subject.currentText === "全部科目", "initial choices")
                check(!status.label.truncated && !subject.label.truncated, "filter texts clipped")
                check(status.width >= status.implicitWidth && subject.width >= subject.implicitWidth, "filters narrower than their texts")
                // Choosing through the drop-down.
                find("statusFilterArea").clicked(null)
                check(find("statusFilterPopup").visible, "drop-down did not open")
                find("statusFilterChoiceArea4").clicked(null)          // 已结束
                check(!find("statusFilterPopup").visible && status.currentText === "已结束", "choice not taken")
                check(page.rows.length > 0, "no ended lessons")
                for (var i = 0; i < page.rows.length; ++i)
                    check(page.rows[i].lessonStatus === 1, "filter let through status " + page.rows[i].lessonStatus)
                status.choose(0)
                // The rows show what the schedule shows: the trial report ...
                find("searchField").text = "880002"
                page.restart()
                var row = find("listRow_880002")
                check(row && find("reportButton", row).visible, "no trial report button")
                check(!find("qaMark", row).visible && !find("evaluateButton", row).visible, "Q&A parts on a one-to-one lesson")
                // ... and the Q&A mark with the evaluation of an ended Q&A lesson.
                find("searchField").text = "880007"
                page.restart()
                row = find("listRow_880007")
                check(row && find("qaMark", row).visible, "no Q&A mark")
                var evaluate = find("evaluateButton", row)
                check(evaluate.visible && evaluate.enabled, "no evaluation button")
                evaluate.clicked()
                check(find("evaluateView").visible, "evaluation did not open")
                Qt.exit(0)
                return true
            }, "the list did not load")
        })
    }

    function entering() {
        signIn("kelo2026", function(page) {
            var list = find("dayList")
            var button = null
            for (var j = 0; j < list.count && !button; ++j) {
                list.positionViewAtIndex(j, ListView.Contain)
                list.forceLayout()
                var b = list.itemAtIndex(j) ? find("enterButton", list.itemAtIndex(j)) : null
                if (b && b.enabled && b.text === "进入教室") button = b
            }
            check(button, "no enterable lesson today")
            button.clicked()
            var view = find("enteringView")
            check(view.visible, "no entering view")
            check(view.width === automationRoot.contentItem.width && view.height === automationRoot.contentItem.height,
                  "the entering view leaves the page uncovered")
            check(!button.enabled, "enter button still enabled while entering")
            button.clicked()                                   // a second click: no second entry
            // The classroom stand-in ends after half a second: entering is possible again.
            waitFor(8000, function() {
                if (view.visible || !automationRoot.enterClassRoom) return false
                check(button.enabled, "enter button stays disabled")
                Qt.exit(0)
                return true
            }, "the classroom never ended")
        })
    }

    function reload() {
        signIn("kelo2026", function(page) {
            // Another day: the rows of this one do not stay under the spinner.
            page.queryDay(new Date(2020, 0, 6))
            check(page.loading && !find("dayList").visible, "the old day's rows stay visible while loading")
            waitFor(8000, function() {
                if (page.loading) return false
                check(find("dayList").visible, "the list stays hidden")
                // A list query that runs out of time: the no-network view at once, no spinner over it.
                automationRoot.openLessonList("")
                var list = find("lessonListPage")
                list.loading = true
                adapterOf(list).requestTimerOut()
                check(!find("listLoading").visible, "spinner fades over the no-network view")
                check(find("listPlaceholder").visible && find("listPlaceholder").text === "网络连接失败，请检查网络后重试",
                      "no no-network view")
                Qt.exit(0)
                return true
            }, "the other day did not load")
        })
    }

    function reminders() {
        signIn("kelo2026", function() {
            check(find("remindBanner").visible, "no reminder banner")
            // Five of the demo student's reminders are unread.
            check(automationRoot.messageCount === 5 && find("remindCount").visible, "reminder count " + automationRoot.messageCount)
            find("remindButtonArea").clicked(null)
            check(automationRoot.home().activeIndex === 4, "reminders not opened")
            var page = find("remindPage")
            waitFor(8000, function() {
                if (!page || page.reminds.length === 0) return false
                check(page.visible, "reminder page hidden")
                Qt.exit(0)
                return true
            }, "no reminders")
        })
    }

    // Quitting from the main window: close mark, "确定", and the program ends.
    function quit() {
        signIn("kelo2026", function() {
            find("homeView").closeRequested()
            check(find("exitDialog").visible && !find("exitDialog").logout, "no quit dialog")
            find("exitConfirmButton").clicked()
            waitFor(8000, function() { return false }, "the client did not quit")
        })
    }

    function alignment() {
        signIn("kelo2026", function(page) {
            // The contact numbers start at one edge.
            find("homeView").contactRequested()
            var cc = find("ccMobileText"), cr = find("crMobileText")
            check(cc.visible && cr.visible, "contact numbers missing")
            check(cc.mapToItem(null, 0, 0).x === cr.mapToItem(null, 0, 0).x, "contact numbers do not line up")
            find("contactView").visible = false
            // The month arrows stay where they are when the title changes width.
            page.shownMonth = new Date(2026, 8, 1)              // 2026年9月
            var back = find("monthBack").mapToItem(null, 0, 0).x, forward = find("monthForward").mapToItem(null, 0, 0).x
            page.shownMonth = new Date(2026, 9, 1)              // 2026年10月
            check(find("monthBack").mapToItem(null, 0, 0).x === back && find("monthForward").mapToItem(null, 0, 0).x === forward,
                  "the month arrows move")
            Qt.exit(0)
        })
    }

    Component.onCompleted: {
        var walks = { password: password, loginMessage: loginMessage, version: version, lessonList: lessonList,
                      entering: entering, reload: reload, reminders: reminders, alignment: alignment,
                      quit: quit }
        if (!walks[name]) fail("no walk " + name)
        else walks[name]()
    }
}
