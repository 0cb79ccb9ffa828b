import QtQuick 2.15

// The status picture of a lesson row, drawn as a coloured tag.
Rectangle {
    id: badge
    property string kind: "closed"
    readonly property var look: ({
        inProgress: ["进行中", "#27AE60"], notStarted: ["未开始", "#2F80ED"], closed: ["已关闭", "#A0AAB8"],
        ended: ["已结束", "#8A98AB"], leave: ["请假", "#F2994A"], absent: ["旷课", "#EB5757"], tooShort: ["时长不足", "#BB6BD9"]
    })
    readonly property var entry: look[kind] || look.closed
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: 11
    color: Qt.lighter(entry[1], 1.9)
    border.color: entry[1]
    Text { id: label; anchors.centerIn: parent; text: badge.entry[0]; color: badge.entry[1]; font.pixelSize: 12 }
}
