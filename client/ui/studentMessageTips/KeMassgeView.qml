import QtQuick 2.15
import KeMassgeRemindManager 1.0
import "../components"

// The reminder list ("提醒"): pages of ten, unread ones in bold.
Item {
    id: page
    objectName: "remindPage"
    property var appWindow
    property int pageIndex: 1
    property int pageCount: 1
    property var reminds: []
    property bool loading: false
    property bool offline: false
    property var checked: ({})
    signal transferPage(string keyword)

    function queryData() { loading = true; remindMgr.getRemind(2, pageIndex) }
    function refreshPage() { queryData() }
    function pad(n) { return (n < 10 ? "0" : "") + n }
    function timeText(ms) {
        var d = new Date(Number(ms))
        return pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " " + pad(d.getHours()) + ":" + pad(d.getMinutes())
    }
    function markRead(indexes) {
        var ids = []
        var list = reminds.slice()
        for (var i = 0; i < indexes.length; ++i) {
            var r = list[indexes[i]]
            if (Number(r.remindStatus) === 0) {
                r.remindStatus = 1
                ids.push(r.remindId)
                if (appWindow && appWindow.messageCount > 0) appWindow.messageCount--
            }
        }
        reminds = list
        if (ids.length > 0) remindMgr.getRemindTag(ids)
    }

    KeMassgeRemindManager {
        id: remindMgr
        onRemindChange: {
            page.loading = false
            if (remindData.remindList === undefined) {
                page.reminds = []
                page.offline = true
                return
            }
            page.offline = false
            page.reminds = remindData.remindList
            page.checked = ({})
            page.pageCount = Math.max(1, Math.ceil(Number(remindData.total || 0) / 10))
        }
    }

    Text { id: title; x: 16; y: 14; text: "提醒"; font.pixelSize: 18; font.bold: true; color: "#1F2D3D" }
    Row {
        anchors.right: parent.right; anchors.rightMargin: 16; y: 12; spacing: 10
        KeButton {
            primary: false; text: "标记为已读"; fontSize: 13; height: 30
            onClicked: { var ix = []; for (var k in page.checked) if (page.checked[k]) ix.push(Number(k)); page.markRead(ix) }
        }
        KeButton {
            primary: false; text: "全部标记为已读"; fontSize: 13; height: 30
            onClicked: { var ix = []; for (var i = 0; i < page.reminds.length; ++i) ix.push(i); page.markRead(ix) }
        }
    }
    ListView {
        id: list
        anchors.top: title.bottom; anchors.topMargin: 16
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: pager.top
        anchors.margins: 16
        clip: true
        spacing: 6
        model: page.reminds
        delegate: Rectangle {
            width: list.width; height: 52; radius: 8; color: "white"
            KeCheck {
                id: check
                anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter
                checked: !!page.checked[index]
                onToggled: { var c = page.checked; c[index] = checked; page.checked = c }
            }
            Text {
                anchors.left: check.right; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter
                text: page.timeText(modelData.remindTime); color: "#8A98AB"; font.pixelSize: 13
            }
            Text {
                anchors.left: parent.left; anchors.leftMargin: 150; anchors.right: look.left; anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: String(modelData.content || "").replace("(", "(课程编号:")
                font.bold: Number(modelData.remindStatus) === 0; font.pixelSize: 14; color: "#1F2D3D"
            }
            Text {
                id: look
                anchors.right: parent.right; anchors.rightMargin: 14; anchors.verticalCenter: parent.verticalCenter
                text: "请查看"; color: "#2F80ED"; font.pixelSize: 13
                MouseArea {
                    anchors.fill: parent; anchors.margins: -6
                    onClicked: {
                        page.markRead([index])
                        if (page.appWindow) page.appWindow.openLessonList(String(modelData.lessonId))
                    }
                }
            }
        }
    }
    Text {
        anchors.centerIn: list
        visible: !page.loading && (page.offline || page.reminds.length === 0)
        text: page.offline ? "网络连接失败，请检查网络后重试" : "暂无提醒"
        color: "#8A98AB"; font.pixelSize: 14
    }
    KeLoading { anchors.centerIn: list; running: page.loading }
    Row {
        id: pager
        visible: page.reminds.length > 0
        anchors.bottom: parent.bottom; anchors.bottomMargin: 12; anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        KeButton { primary: false; text: "上一页"; fontSize: 13; height: 30; enabled: page.pageIndex > 1; onClicked: { page.pageIndex--; page.queryData() } }
        Text { anchors.verticalCenter: parent.verticalCenter; text: page.pageIndex + " / " + page.pageCount; color: "#5A6B80" }
        KeButton { primary: false; text: "下一页"; fontSize: 13; height: 30; enabled: page.pageIndex < page.pageCount; onClicked: { page.pageIndex++; page.queryData() } }
    }
}
