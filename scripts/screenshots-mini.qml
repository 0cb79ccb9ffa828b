// Walks the small-class screens and the group-lesson page and saves a
// picture of each. Used by scripts/screenshots-mini.
import QtQuick 2.15
QtObject {
    property string dir: "%DIR%"
    property string host: "%HOST%"
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function shot(name) { automationRoot.contentItem.grabToImage(function(r) { r.saveToFile(dir + "/" + name + ".png") }) }
    property int step: 0
    property var steps: [
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        function() { automationRoot.home().setActiveView(3, 0) },
        function() {},
        function() {},
        function() { shot("35-mini-catalogue") },
        function() { var page = find("miniClassPage"); page.showTab(2) },
        function() { var page = find("miniClassPage"); page.openClass(page.classes[0]) },
        function() { automationRoot.showDownload(0, 2); automationRoot.updateDownload(1) },
        function() { shot("36-mini-class-detail") },
        function() { automationRoot.finishDownload(); find("miniWebClassroom").open("http://" + host + "/mini/webroom?executionPlanId=7103") },
        function() {},
        function() {},
        function() { shot("37-mini-web-classroom") },
        function() { find("homeView").navigate(7) },
        function() { find("miniLeaveConfirm").clicked() },
        function() {},
        function() { shot("38-group-lessons") },
        function() { Qt.exit(0) }
    ]
    property var t: Timer {
        interval: 1000; running: true; repeat: true
        onTriggered: { running = false; steps[step](); step++; running = step < steps.length }
    }
}
