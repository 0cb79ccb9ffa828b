import QtQuick 2.12
import "../js/roomrules.js" as Rules

// The column menu of a lesson plan along the top of the question area: one
// entry per column with the icon of its kind and its name; the selected one
// in orange.
Rectangle {
    id: menu
    // Entries: itemId, itemName, itemType, orderNo, lessonId, questionId, planId.
    property var menuEntries: []
    property int selectedIndex: -1
    readonly property var icons: ["target", "review", "exercise", "example"]

    signal sigExplainMode(string itemId, string lessonId, string planId, string questionId, int itemType)
    signal sigLoadingSuccess()

    height: 46
    color: "#ffffff"

    onMenuEntriesChanged: selectedIndex = -1

    function select(index) {
        if (index < 0 || index >= menuEntries.length)
            return
        selectedIndex = index
        var e = menuEntries[index]
        sigExplainMode(String(e.itemId), String(e.lessonId), String(e.planId), String(e.questionId),
                       Rules.intOf(e.itemType))
    }
    function updateSelected(planId, itemId) {
        select(Rules.menuSelection(menuEntries, planId, itemId))
    }

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E1E7EF" }
    ListView {
        id: list
        objectName: "columnList"
        anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: menu.menuEntries
        delegate: Item {
            objectName: "column" + index
            readonly property bool selected: index === menu.selectedIndex
            width: entry.width + 28; height: list.height
            Row {
                id: entry
                anchors.centerIn: parent
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18; height: 18; sourceSize.width: 36; sourceSize.height: 36
                    source: "../images/room/column_" + menu.icons[Math.max(0, Math.min(3, Rules.intOf(modelData.itemType)))]
                            + (parent.parent.selected ? "_selected.svg" : "_normal.svg")
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(modelData.itemName); textFormat: Text.PlainText
                    font.pixelSize: 15; font.bold: parent.parent.selected
                    color: parent.parent.selected ? "#ff5000" : "black"
                }
            }
            Rectangle {
                anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                width: entry.width; height: 3; radius: 1.5; color: "#ff5000"; visible: parent.selected
            }
            MouseArea { anchors.fill: parent; onClicked: menu.select(index) }
            Component.onCompleted: if (index === menu.menuEntries.length - 1) Qt.callLater(menu.sigLoadingSuccess)
        }
    }
}
