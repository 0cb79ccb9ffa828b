import QtQuick 2.15
import "../components"

// "联系客服": working hours and the two contact numbers of the link-man answer.
KeDialog {
    id: dialog
    objectName: "contactView"
    property var linkManData: ({})
    readonly property var data: linkManData && linkManData.data ? linkManData.data : ({})
    readonly property string ccMobile: data.ccInfo && data.ccInfo.userMobile ? data.ccInfo.userMobile : ""
    readonly property string crMobile: data.crInfo && data.crInfo.userMobile ? data.crInfo.userMobile : ""
    title: "联系客服"
    cardHeight: 250
    cardWidth: 360
    // Two columns, so the numbers line up whatever the labels' widths.
    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        rowSpacing: 12
        columnSpacing: 10
        Text { text: "工作时间"; color: "#8A98AB"; font.pixelSize: 14 }
        Text { objectName: "hoursText"; text: "09:00-21:00"; color: "#1F2D3D"; font.pixelSize: 14 }
        Text { visible: dialog.ccMobile !== ""; text: "课程顾问："; color: "#8A98AB"; font.pixelSize: 14 }
        Text { objectName: "ccMobileText"; visible: dialog.ccMobile !== ""; text: dialog.ccMobile; color: "#1F2D3D"; font.pixelSize: 14 }
        Text { visible: dialog.crMobile !== ""; text: "班 主 任："; color: "#8A98AB"; font.pixelSize: 14 }
        Text { objectName: "crMobileText"; visible: dialog.crMobile !== ""; text: dialog.crMobile; color: "#1F2D3D"; font.pixelSize: 14 }
    }
    KeButton { anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; width: 120; text: "确定"; onClicked: dialog.visible = false }
}
