// Walks the client into the device test from the settings menu and saves
// the voice, camera and network tabs. Used by scripts/screenshots.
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
    function wait() {}
    property int step: 0
    property var steps: [
        function() { if (automationRoot.windowState === "version") find("updateView").skip() },
        function() { find("loginNameField").text = "13800138000"; find("passwordField").text = "kelo2026"; find("loginView").submit() },
        wait, wait,
        function() { find("homeView").deviceDisplayer() },
        wait,
        function() { find("voiceStart").clicked() },
        wait, wait,
        function() { shot("25-devicetest-voice") },
        wait, wait, wait, wait, wait, wait, wait, wait, wait,
        function() { shot("26-devicetest-voice-echo") },
        function() { find("voiceHeard").clicked() },
        function() { find("cameraStart").clicked() },
        wait, wait, wait,
        function() { shot("27-devicetest-camera") },
        function() { find("cameraSeen").clicked() },
        function() { find("netStart").clicked() },
        wait, wait, wait,
        function() { shot("28-devicetest-network") },
        function() { Qt.exit(0) }
    ]
    property var t: Timer {
        interval: 900; running: true; repeat: true
        onTriggered: { running = false; steps[step](); step++; running = step < steps.length }
    }
}
