// Walks the client through its screens and saves a picture of each.
// Used by scripts/screenshots; SHOTS_DIR is passed in the file name below.
import QtQuick 2.15
QtObject {
    property string dir: "%DIR%"
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function shot(name) { automationRoot.contentItem.grabToImage(function(r) { r.saveToFile(dir + "/" + name + ".png") }) }
    property int step: 0
    property var steps: [
        function() { if (automationRoot.windowState === "version") find("updateView").showProgress(3200000, 8000000) },
        function() { if (automationRoot.windowState === "version") shot("01-version") },
        function() { if (automationRoot.windowState === "version") find("updateView").skip() },
        function() { shot("02-login") },
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        function() { shot("03-schedule") },
        function() { automationRoot.showEntering() },
        function() { shot("22-entering") },
        function() { automationRoot.hideEntering(); automationRoot.enterClassRoom = true; automationRoot.openLessonList("") },
        function() { shot("04-lesson-list") },
        function() { find("statusFilterArea").clicked(null) },
        function() { shot("20-lesson-list-filter") },
        function() { find("statusFilterArea").clicked(null); find("searchField").text = "88000"; find("lessonListPage").restart() },
        function() { shot("21-lesson-list-rows") },
        function() { find("searchField").text = ""; find("lessonListPage").restart() },
        function() {
            var page = find("lessonListPage"); page.selectedRow = 0
            find("leaveButton", find("listRow_" + page.rows[0].lessonId)).clicked()
        },
        function() { shot("05-leave-rules") },
        function() { find("leaveNext").clicked() },
        function() { shot("06-leave-confirm") },
        function() { find("leaveView").visible = false; automationRoot.showEvaluateView("880007") },
        function() { find("answerOneYes").clicked(); find("answerTwoNo").clicked() },
        function() { shot("07-evaluation") },
        function() { find("evaluateView").visible = false; find("homeView").closeRequested() },
        function() { shot("08-exit-dialog") },
        function() { find("exitDialog").visible = false; find("homeView").contactRequested() },
        function() { shot("09-contact") },
        function() { find("contactView").visible = false; find("menuArea0").clicked(null) },
        function() { shot("19-password") },
        function() { find("passwordView").close(); find("remindButtonArea").clicked(null) },
        function() { shot("23-reminders") },
        function() {
            automationRoot.openLessonList("")
            var page = find("lessonListPage")
            for (var i = 0; i < page.data.length; ++i)
                if (page.data[i].getStudentLessonListInfo !== undefined) page.data[i].requestTimerOut()
        },
        function() { shot("24-lesson-list-offline") },
        function() { find("homeView").logoutRequested() },
        function() { find("exitConfirmButton").clicked() },
        function() { var logo = find("loginLogoArea"); for (var i = 0; i < 5; ++i) logo.clicked(null) },
        function() { find("maintenanceField").text = "qtrelvo"; find("maintenanceBox").tryCode() },
        function() { find("stageField").text = "sit01" },
        function() { shot("10-environment") },
        function() { Qt.exit(0) }
    ]
    property var t: Timer {
        interval: 900; running: true; repeat: true
        onTriggered: { running = false; steps[step](); step++; running = step < steps.length }
    }
}
