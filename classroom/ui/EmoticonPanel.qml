import QtQuick 2.12
import NetworkAccessManagerInfor 1.0

// The emoticon panel: one tab per emoticon group (the group's first picture
// as its icon), the faces of the chosen group below. Picking a face hands its
// address to `chosen`; the window sends it to the room. Pictures the lesson
// keeps on disk are shown from there (`localUrl`).
Rectangle {
    id: panel
    property int groupCount: 0
    property int currentGroup: 0
    property var faces: []
    // Maps a face's address to the file kept for it, or the address itself.
    property var localUrl: function(url) { return url }
    signal chosen(string url)

    width: 300; height: 232
    radius: 6
    color: "#ffffff"
    border.color: "#d8dde6"

    function load() {
        if (groupCount === 0)
            emoticons.getGifName("currentVersion=1")
    }
    function showGroup(index) {
        currentGroup = index
        // A plain array: the views take it as a model, the list type not.
        var urls = emoticons.getGifUrlPath(index)
        var list = []
        for (var i = 0; i < urls.length; ++i)
            list.push(urls[i])
        faces = list
    }

    NetworkAccessManagerInfor {
        id: emoticons
        onSigSenGroundNum: {
            panel.groupCount = nums
            panel.showGroup(Math.min(panel.currentGroup, Math.max(0, nums - 1)))
        }
    }

    // The group tabs.
    Row {
        id: tabs
        x: 8; y: 8
        spacing: 6
        Repeater {
            model: panel.groupCount
            Rectangle {
                objectName: "emoticonTab" + index
                readonly property var urls: { panel.groupCount; return emoticons.getGifUrlPath(index) }
                width: 36; height: 36; radius: 4
                color: index === panel.currentGroup ? "#eef2f7" : "#ffffff"
                border.color: index === panel.currentGroup ? "#ff7a2f" : "#d8dde6"
                Image {
                    anchors.fill: parent; anchors.margins: 4
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    source: parent.urls.length > 0 ? parent.urls[0] + ".png" : ""
                }
                MouseArea { anchors.fill: parent; onClicked: panel.showGroup(index) }
            }
        }
    }
    Rectangle { x: 8; y: tabs.y + 44; width: parent.width - 16; height: 1; color: "#d8dde6" }

    // The faces of the group.
    GridView {
        id: grid
        objectName: "emoticonGrid"
        x: 8; y: tabs.y + 52
        width: parent.width - 16; height: parent.height - y - 8
        cellWidth: 56; cellHeight: 56
        clip: true
        model: panel.faces
        delegate: Item {
            width: grid.cellWidth; height: grid.cellHeight
            Rectangle {
                anchors.fill: parent; anchors.margins: 3; radius: 4
                color: face.containsMouse ? "#f3f6fb" : "transparent"
            }
            Image {
                anchors.fill: parent; anchors.margins: 8
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: panel.localUrl(modelData)
            }
            MouseArea {
                id: face
                anchors.fill: parent; hoverEnabled: true
                onClicked: panel.chosen(modelData)
            }
        }
    }
    Text {
        anchors.centerIn: grid
        visible: panel.faces.length === 0
        text: panel.groupCount === 0 ? "表情加载中…" : "暂无表情"
        font.pixelSize: 13; color: "#9aa3b2"
    }
}
