import QtQuick 2.15
import KeMiniLessonManager 1.0
import "../components"
import "MiniRules.js" as Mini

// One class: its lessons ("课程") or its homework ("作业"), each lesson plan
// with its action by handleStatus, and the courseware button. Asked again,
// with the homework reminder, every repeatMs while shown.
Rectangle {
    id: detail
    objectName: "miniClassDetail"
    property var appWindow
    property var classInfo: ({})
    property int type: 0
    property var plans: []
    property bool loading: false
    property bool failed: false
    property var homeworkTip: ({ isShow: false })
    property int repeatMs: 300000
    property alias manager: mini
    signal webRequested(string url)
    signal back()

    color: "#F5F7FA"

    function load() {
        loading = true
        var answer = mini.getMiniLessonMyLessonItemInfo(String(classInfo.classId || ""), String(type))
        homeworkTip = mini.getDoHomeWorkTips(String(classInfo.classId || ""))
        show(answer)
    }
    function show(answer) {
        loading = false
        failed = !answer || String(answer.result).toLowerCase() !== "success"
        var list = !failed && answer.data && answer.data.list ? answer.data.list : []
        plans = Array.isArray(list) ? list : []
    }
    function notForParents() {
        if (appWindow && !appWindow.isStudentUser) {
            appWindow.showStatusNotice("暂不为家长开放此功能哦~~")
            return true
        }
        return false
    }
    function act(plan) {
        var what = Mini.planAction(plan.handleStatus)
        mini.setQosStartTime(Number(plan.startTime) || 0, Number(plan.endTime) || 0)
        if (what.action === "" || notForParents())
            return
        var id = String(plan.executionPlanId)
        if (what.action === "enter") {
            if (appWindow && !appWindow.isPlatform) {
                var talk = mini.getTalkEnterClass(id, "1")
                if (talk.data && talk.data.length > 0 && talk.data[0].path)
                    webRequested(talk.data[0].path)
                return
            }
            var dto = mini.getEnterClass(id)
            if (dto.path)
                webRequested(dto.path)
        } else if (what.action === "playback") {
            var data = mini.getPlayBack(id)
            if (Number(data.platform) === 1) {
                recordings.list = Array.isArray(data.list) ? data.list : []
                recordings.visible = true
            }
        } else {
            webRequested(mini.getH5Url(id, String(plan.handleStatus), String(classInfo.className || ""), String(plan.title || "")))
        }
    }

    onVisibleChanged: if (visible) repeat.restart(); else repeat.stop()
    Timer {
        id: repeat
        interval: detail.repeatMs
        repeat: true
        onTriggered: detail.load()
    }

    KeMiniLessonManager {
        id: mini
        onSigJoinroomfail: if (detail.appWindow) detail.appWindow.showMessageBox(mini.joinroomFailText)
        onSigJoinClassroom: if (detail.appWindow) { if (status === "startClassroom") detail.appWindow.showEntering(); else detail.appWindow.hideEntering() }
        onHideEnterClassRoomItem: if (detail.appWindow) detail.appWindow.hideEntering()
        onLessonlistRenewSignal: detail.load()
        onSetDownValue: if (detail.appWindow) detail.appWindow.showDownload(min, max)
        onDownloadChanged: if (detail.appWindow) detail.appWindow.updateDownload(currentValue)
        onDownloadFinished: if (detail.appWindow) detail.appWindow.finishDownload()
        onSigMessageBoxInfo: if (detail.appWindow) detail.appWindow.showMessageBox(strMsg)
        onRequestTimerOut: { detail.loading = false; detail.failed = true }
    }

    Row {
        id: header
        x: 16; y: 12
        spacing: 16
        Text { objectName: "miniDetailBack"; text: "‹ 我的班级"; color: "#2F80ED"; font.pixelSize: 15
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: detail.back() } }
        Text { text: detail.classInfo.className || ""; font.pixelSize: 17; font.bold: true; color: "#1F2D3D" }
        Text { text: detail.classInfo.courseName || ""; font.pixelSize: 14; color: "#8A98AB"; anchors.bottom: parent.bottom }
    }
    Row {
        id: tabs
        anchors.top: header.bottom; anchors.topMargin: 12; x: 16
        spacing: 10
        Repeater {
            model: ["课程", "作业"]
            KeButton { height: 30; fontSize: 13; text: modelData; primary: detail.type === index
                onClicked: { detail.type = index; detail.load() } }
        }
    }
    Rectangle {
        id: tip
        objectName: "miniHomeworkTip"
        visible: detail.homeworkTip.isShow === true && detail.type === 0
        anchors.top: tabs.bottom; anchors.topMargin: 10; x: 16
        width: parent.width - 32; height: visible ? 34 : 0; radius: 6; color: "#FFF6EC"
        Row {
            anchors.verticalCenter: parent.verticalCenter; x: 12; spacing: 4
            Text { text: Mini.tipTexts(detail.homeworkTip.handleStatus)[0]; color: "#D9822B"; font.pixelSize: 13 }
            Text { text: Mini.tipTexts(detail.homeworkTip.handleStatus)[1]; color: "#2F80ED"; font.pixelSize: 13; font.underline: true
                MouseArea { anchors.fill: parent; onClicked: detail.act(detail.homeworkTip) } }
        }
    }
    ListView {
        id: list
        objectName: "miniPlanList"
        anchors.top: tip.bottom; anchors.topMargin: 10
        anchors.bottom: parent.bottom; anchors.bottomMargin: 12
        x: 16; width: parent.width - 32
        clip: true; spacing: 10
        model: detail.plans
        delegate: Rectangle {
            readonly property var plan: modelData
            readonly property var what: Mini.planAction(plan.handleStatus)
            width: list.width; height: 76; radius: 10; color: "white"
            Column {
                anchors.verticalCenter: parent.verticalCenter; x: 16; spacing: 6
                Text { text: plan.title || ""; font.pixelSize: 15; font.bold: true; color: "#1F2D3D" }
                Text { text: Mini.clock(plan.startTime) + "    " + (plan.teacherName || ""); font.pixelSize: 13; color: "#5A6B80" }
            }
            Row {
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                KeButton { visible: detail.type === 0; primary: false; text: "查看课件"; fontSize: 13; height: 32
                    onClicked: mini.getLookCourse(String(plan.executionPlanId)) }
                KeButton { objectName: "planAction_" + plan.executionPlanId; text: what.text; enabled: what.action !== ""
                    fontSize: 13; height: 32; onClicked: detail.act(plan) }
            }
        }
    }
    Text {
        objectName: "miniDetailPlaceholder"
        anchors.centerIn: list
        visible: !detail.loading && detail.plans.length === 0
        text: detail.failed ? "加载失败，请点击刷新重试" : detail.type === 0 ? "这个班级还没有安排课程" : "暂无作业"
        color: "#8A98AB"; font.pixelSize: 14
    }
    KeLoading { anchors.centerIn: list; running: detail.loading }

    // Recordings kept on the web platform: numbered, opened in the browser.
    KeDialog {
        id: recordings
        property var list: []
        title: "课程回放"
        cardHeight: 120 + list.length * 40
        cardWidth: 380
        Column {
            width: parent.width
            spacing: 6
            Repeater {
                model: recordings.list
                Text { text: (index + 1) + ". " + (modelData.fileName || ""); color: "#2F80ED"; font.pixelSize: 14
                    MouseArea { anchors.fill: parent; onClicked: Qt.openUrlExternally(modelData.path) } }
            }
        }
    }
}
