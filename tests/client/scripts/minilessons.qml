// tst_miniclasses: the small-class screens as a new student meets them: the
// catalogue with its pager, the own classes, a class's lessons, entering the
// lesson under way, playing a finished one, its courseware, a class without
// lessons, then the group-lesson page. The body of a script: ClientRunner
// wraps it with find(), fail() and waitFor().
    id: automation
    property var seen: []
    function count(what) {
        var n = 0
        for (var i = 0; i < seen.length; ++i) if (seen[i] === what) ++n
        return n
    }
    function note(what) { var s = seen; s.push(what); seen = s }
    property var detail: null
    property var hooks: Connections {
        target: automation.detail ? automation.detail.manager : null
        ignoreUnknownSignals: true
        function onHideEnterClassRoomItem() { automation.note("hide") }
        function onLessonlistRenewSignal() { automation.note("renew") }
        function onDownloadFinished() { automation.note("downloaded") }
        function onSigJoinroomfail() { automation.note("fail") }
        function onSigMessageBoxInfo(text) { automation.note("box:" + text) }
    }
    function signIn() {
        find("loginNameField").text = "13800138000"
        find("passwordField").text = "kelo2026"
        find("loginView").submit()
        if (automationRoot.windowState !== "main") fail("not signed in")
    }
    function planById(id) {
        var plans = detail.plans
        for (var i = 0; i < plans.length; ++i) if (String(plans[i].executionPlanId) === id) return plans[i]
        return null
    }
    Component.onCompleted: {
        signIn()
        automationRoot.home().setActiveView(3, 0)
        var page = find("miniClassPage")
        if (!page) fail("no small-class page")
        waitFor(10000, function() {
            if (page.courses.length !== 6 || find("miniPageText").text !== "1 / 2" || !page.tips.isShow) return false
            if (find("miniTipLink").text !== "进入教室 ->") fail("reminder link " + find("miniTipLink").text)
            find("miniPager").children[2].clicked()
            waitFor(5000, function() {
                if (page.courses.length !== 1 || find("miniPageText").text !== "2 / 2") return false
                page.showTab(2)
                waitFor(5000, function() {
                    if (page.classes.length !== 2) return false
                    page.openClass(page.classes[0])
                    automation.detail = find("miniClassDetail")
                    waitFor(5000, function() {
                        if (detail.plans.length !== 4) return false
                        detail.act(planById("7103"))
                        waitFor(10000, function() {
                            if (count("hide") < 1 || count("renew") < 1) return false
                            detail.act(planById("299914"))
                            waitFor(10000, function() {
                                if (count("downloaded") < 1) return false
                                detail.manager.getLookCourse("299914")
                                // A class without lessons: its placeholder.
                                page.openClass(page.classes[1])
                                if (detail.plans.length !== 0 || !find("miniDetailPlaceholder").visible
                                        || find("miniDetailPlaceholder").text !== "这个班级还没有安排课程")
                                    fail("empty class")
                                automationRoot.home().setActiveView(7, 0)
                                var group = find("groupLessonPage")
                                waitFor(10000, function() {
                                    if (!group || group.loading || group.lessonDays.length === 0) return false
                                    Qt.exit(count("fail") === 0 ? 0 : 4)
                                    return true
                                }, "group lessons")
                                return true
                            }, "playback")
                            return true
                        }, "entry")
                        return true
                    }, "class lessons")
                    return true
                }, "own classes")
                return true
            }, "second page")
            return true
        }, "catalogue")
    }
