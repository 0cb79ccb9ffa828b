// The courseware preview as the client starts it: this one script drives both
// programs. In the client it signs in and presses the courseware button of
// the first lesson of the day; in docpeek (which inherits the script) it opens
// each kind of file and saves a picture of each. The client ends once docpeek
// has ended. Used by scripts/screenshots; %DIR% is replaced there.
import QtQuick 2.15
QtObject {
    property string dir: "%DIR%"
    readonly property bool inPreview: automationRoot !== null && automationRoot.title === "学习资料"
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) { var f = find(name, item.children[i]); if (f) return f }
        return null
    }
    function findText(text, item) {
        if (item.text === text && item.clicked) return item
        for (var i = 0; i < item.children.length; ++i) { var f = findText(text, item.children[i]); if (f) return f }
        return null
    }
    function shot(name) { automationRoot.contentItem.grabToImage(function(r) { r.saveToFile(dir + "/" + name + ".png") }) }
    function row(name) {
        for (var i = 0; i < automationRoot.files.count; ++i)
            if (automationRoot.files.get(i).name === name) return automationRoot.files.get(i)
        return null
    }

    property int step: 0
    property var clientSteps: [
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        function() {
            var list = find("dayList")
            list.positionViewAtIndex(0, ListView.Beginning)
            automationRoot.enterClassRoom = false
            findText("查看课件", list.itemAtIndex(0)).clicked()
        },
        // Waits here until docpeek has ended (the lists reload then).
        function() { if (!automationRoot.enterClassRoom) step-- },
        function() { Qt.exit(0) }
    ]
    property var previewSteps: [
        function() { shot("13-docpeek-list") },
        function() { automationRoot.open(row("分数小游戏")) },
        function() { automationRoot.webView.web.runJavaScript("document.getElementById('next').click()") },
        function() { shot("14-docpeek-h5") },
        function() { automationRoot.webView.hide(); automationRoot.open(row("第一讲 分数的意义.pdf")) },
        function() { shot("15-docpeek-document") },
        function() { automationRoot.webView.hide(); automationRoot.open(row("板书照片.png")) },
        function() { shot("16-docpeek-picture") },
        function() { automationRoot.pictureView.hide(); automationRoot.open(row("分数动画.avi")); automationRoot.player.toggle() },
        function() { shot("17-docpeek-video") },
        function() { automationRoot.player.close(); automationRoot.open(row("课文朗读.wav")); automationRoot.player.toggle() },
        function() { shot("18-docpeek-audio") },
        function() { Qt.exit(0) }
    ]
    property var t: Timer {
        interval: 1500; running: true; repeat: true
        onTriggered: {
            var steps = inPreview ? previewSteps : clientSteps
            running = false; steps[step](); step++; running = step < steps.length
        }
    }
}
