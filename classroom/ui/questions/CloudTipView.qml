import QtQuick 2.12

// Short tips of the question views, each for three seconds.
Rectangle {
    id: tip
    property alias text: label.text
    property int showInterval: 3000
    visible: false
    width: label.width + 40; height: 40; radius: 20
    color: "#cc1F2D3D"

    function show(message) {
        label.text = message
        visible = true
        hideTimer.restart()
    }
    function setShowFirstPageTip() { show("已经到第一页了") }
    function setShowLastPageTIp() { show("已经到最后一页了") }
    function setNoPowerTip() { show("旁听时不能操作哦") }

    Text { id: label; anchors.centerIn: parent; color: "#ffffff"; font.pixelSize: 15; textFormat: Text.PlainText }
    Timer { id: hideTimer; interval: tip.showInterval; onTriggered: tip.visible = false }
}
