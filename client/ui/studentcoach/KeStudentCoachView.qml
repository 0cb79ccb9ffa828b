import QtQuick 2.15
import KeLessonManagerAdapter 1.0
import "../components"
import "../js/LessonRules.js" as Rules

// The lesson list ("全部课程"): search, filters, dates and pages of ten.
Item {
    id: page
    objectName: "lessonListPage"

    property var appWindow
    property string keyWord: ""
    property string startDate: Rules.formatDay(new Date(), "/")
    property string endDate: ""
    property string period: "TODAY"
    property int pageIndex: 1
    property int pageCount: 1
    property var rows: []
    property bool loading: false
    property bool offline: false
    property int selectedRow: -1
    property string rememberedLessonId: ""
    property date builtAt: new Date()
    property date now: new Date()
    signal transferPage(string keyword)

    readonly property var subjects: ["全部科目", "数学", "英语", "物理", "化学", "语文"]
    readonly property var statuses: ["全部状态", "未开始", "旷课", "请假", "已结束"]

    function queryData() {
        loading = true
        offline = false
        selectedRow = -1
        if (keyWord === "-1") {
            loading = false
            return
        }
        var subject = subjectBox.currentIndex > 0 ? subjects[subjectBox.currentIndex] : ""
        lessonMgr.getStudentLessonListInfo(Rules.listQuery(searchField.text, pageIndex, subject, startDate, endDate,
                                                           period, statusBox.currentIndex))
        period = "ALL"
    }
    function refreshPage() { queryData() }
    // Opened from another page with a keyword: all periods, no dates.
    function openWith(keyword, fromOtherPage) {
        searchField.text = keyword
        pageIndex = 1
        if (fromOtherPage) {
            startDate = ""
            endDate = ""
            period = "ALL"
        } else {
            startDate = Rules.formatDay(new Date(), "/")
        }
        queryData()
    }
    function restart() {
        pageIndex = 1
        queryData()
    }
    function acceptStart(text) {
        var d = text.trim()
        if (d === "" || endDate === "" || d <= endDate) { startDate = d; restart(); return true }
        return false
    }
    function acceptEnd(text) {
        var d = text.trim()
        if (d === "" || startDate === "" || startDate <= d) { endDate = d; restart(); return true }
        return false
    }
    function launchObject(row) {
        return {
            appId: "", appKey: "", roomId: String(row.roomId || ""), userId: appWindow ? appWindow.userId : "",
            userRole: appWindow && !appWindow.isStudentUser ? "3" : "1", nickName: appWindow ? appWindow.nameText : "",
            envType: appWindow ? appWindow.strStage : "", lessonId: String(row.lessonId),
            lessonTypeType: Number(row.lessonType), isDesignConfirm: 0
        }
    }

    Timer { interval: 1000; running: page.visible; repeat: true; onTriggered: page.now = new Date() }

    KeLessonManagerAdapter {
        id: lessonMgr
        onStudentLesonListInfoChanged: {
            page.builtAt = new Date()
            page.now = page.builtAt
            if (lessonInfo.items === undefined) {
                page.rows = []
                page.pageCount = 1
            } else {
                page.rows = lessonInfo.items
                page.pageCount = Math.max(1, Math.ceil(Number(lessonInfo.total || 0) / 10))
                // A Q&A lesson entered from here asks for its evaluation once it has ended.
                for (var i = 0; i < page.rows.length; ++i) {
                    var row = page.rows[i]
                    if (String(row.lessonId) === page.rememberedLessonId && Rules.canEvaluate(row) && page.appWindow) {
                        page.rememberedLessonId = ""
                        page.appWindow.showEvaluateView(String(row.lessonId))
                    }
                }
            }
        }
        onLodingFinished: page.loading = false
        onRequestTimerOut: {
            page.rows = []
            page.loading = false
            page.offline = true
            if (page.appWindow) { page.appWindow.hideEntering(); page.appWindow.enterClassRoom = true }
        }
        onShowEnterRoomStatusTips: if (page.appWindow) { page.appWindow.showStatusNotice(statusText); page.appWindow.enterClassRoom = true }
        onSigMessageBoxInfo: if (page.appWindow) page.appWindow.showMessageBox(strMsg)
        onSigRepeatPlayer: if (page.appWindow) page.appWindow.showStatusNotice("录播暂未生成，请在课程结束半小时后进行查看!")
        onLessonlistRenewSignal: {
            if (page.appWindow) { page.appWindow.hideEntering(); page.appWindow.enterClassRoom = true }
            if (!page.appWindow || page.appWindow.isStudentUser) page.queryData()
            if (page.appWindow) page.appWindow.checkLogin()
        }
        onSetDownValue: if (page.appWindow) page.appWindow.showDownload(min, max)
        onDownloadChanged: if (page.appWindow) page.appWindow.updateDownload(currentValue)
        onDownloadFinished: if (page.appWindow) page.appWindow.finishDownload()
    }

    // ---------------------------------------------------------------- filters
    Row {
        id: filters
        z: 2
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 16
        spacing: 10
        KeInput {
            id: searchField
            objectName: "searchField"
            width: 180; height: 34
            placeholder: "课程ID / 科目 / 老师"
            onAccepted: {
                if (text.trim() === "") page.startDate = Rules.formatDay(new Date(), "/")
                page.restart()
            }
        }
        KeSelect {
            id: statusBox
            objectName: "statusFilter"
            height: 34
            model: page.statuses
            onActivated: page.restart()
        }
        KeSelect {
            id: subjectBox
            objectName: "subjectFilter"
            height: 34
            model: page.subjects
            onActivated: page.restart()
        }
        KeInput {
            id: startField
            objectName: "startDateField"
            width: 110; height: 34
            placeholder: "开始日期"
            text: page.startDate
            onAccepted: if (!page.acceptStart(text)) text = page.startDate
        }
        KeInput {
            id: endField
            objectName: "endDateField"
            width: 110; height: 34
            placeholder: "结束日期"
            text: page.endDate
            onAccepted: if (!page.acceptEnd(text)) text = page.endDate
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "清除日期"; color: "#2F80ED"; font.pixelSize: 13
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: { page.startDate = ""; page.endDate = ""; page.restart() } }
        }
    }

    // ---------------------------------------------------------------- rows
    ListView {
        id: list
        objectName: "lessonList"
        anchors.top: filters.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: pager.top
        anchors.margins: 16
        clip: true
        spacing: 8
        // The rows of the previous query do not show under the loading view.
        visible: !page.loading
        model: page.offline ? [] : page.rows
        delegate: Rectangle {
            id: rowItem
            readonly property var row: modelData
            readonly property var state: Rules.listRowEnabled(row, page.builtAt)
            readonly property int remaining: Number(row.remaining) - Math.floor((page.now - page.builtAt) / 1000)
            readonly property var lines: Rules.countdown(row, remaining)
            readonly property bool selected: page.selectedRow === index
            objectName: "listRow_" + row.lessonId
            width: list.width
            height: 78
            radius: 10
            color: selected ? "#F3F8FF" : "white"
            border.color: selected ? "#2F80ED" : "transparent"
            MouseArea { anchors.fill: parent; onClicked: page.selectedRow = index }
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: countdown.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: Math.min(implicitWidth, parent.width - 120)
                        elide: Text.ElideRight
                        text: "科目：" + (Number(row.lessonType) === 11 ? "(家长会)" : (row.subjectName || ""))
                        font.pixelSize: 15; font.bold: true; color: "#1F2D3D"
                    }
                    KeQaMark { objectName: "qaMark"; visible: Number(row.lessonType) === 2; anchors.verticalCenter: parent.verticalCenter }
                    KeBadge {
                        objectName: "listBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: Rules.listPicture(row, rowItem.state, page.now)
                    }
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: "老师：" + (row.teacherName || "") + "    课程ID：" + row.lessonId
                    font.pixelSize: 13; color: "#5A6B80"
                }
                Text {
                    text: String(row.startTime || "").substring(0, 16) + "~" + String(row.endTime || "").substring(11, 16)
                    font.pixelSize: 13; color: "#8A98AB"
                }
            }
            Column {
                id: countdown
                objectName: "countdown"
                // In one column on every row, whatever buttons the row has.
                anchors.right: parent.right
                anchors.rightMargin: 14 + 440 + 20
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                spacing: 3
                Text { text: rowItem.lines[0]; font.pixelSize: 12; color: "#8A98AB" }
                Text { text: rowItem.lines[1]; font.pixelSize: 14; color: "#1F2D3D" }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                KeButton {
                    objectName: "leaveButton"
                    visible: rowItem.selected && Rules.canAskForLeave(row, rowItem.lines, page.now)
                    primary: false; text: "请假"; fontSize: 13; height: 30
                    onClicked: if (page.appWindow) page.appWindow.showLeaveView(String(row.lessonId), rowItem.lines, page)
                }
                KeLessonExtras { row: rowItem.row; appWindow: page.appWindow; buttonHeight: 30 }
                KeButton {
                    primary: false; text: "查看课件"; fontSize: 13; height: 30
                    onClicked: Number(row.processingMethord) === 0
                               ? lessonMgr.getLookCourse({ lessonId: String(row.lessonId), startTime: String(row.startTime).split(" ")[0],
                                                           lessonStatus: Number(row.lessonStatus) })
                               : lessonMgr.runCourse(page.launchObject(row))
                }
                KeButton {
                    objectName: "enterButton"
                    text: Number(row.lessonStatus) === 1 ? (rowItem.state.hasRecord === 1 ? "查看录播" : "录播生成中")
                                                         : (page.appWindow && !page.appWindow.isStudentUser ? "进入旁听" : "进入教室")
                    enabled: rowItem.state.enabled && (!page.appWindow || page.appWindow.enterClassRoom)
                    fontSize: 13; height: 30
                    onClicked: {
                        if (Number(row.lessonStatus) === 0) {
                            if (page.appWindow && !page.appWindow.enterClassRoom)
                                return
                            if (page.appWindow) page.appWindow.showEntering()
                            page.rememberedLessonId = String(row.lessonId)
                            lessonMgr.lessonType = String(row.lessonType)
                            lessonMgr.lessonPlanStartTime = String(row.startTime)
                            lessonMgr.lessonPlanEndTime = String(row.endTime)
                            lessonMgr.runClassRoom(page.launchObject(row))
                        } else {
                            lessonMgr.runPlayer(page.launchObject(row))
                        }
                    }
                }
            }
        }
    }
    Column {
        anchors.centerIn: list
        spacing: 10
        visible: !page.loading && (page.offline || page.rows.length === 0)
        Text {
            objectName: "listPlaceholder"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.offline ? "网络连接失败，请检查网络后重试" : "暂无课程"
            color: "#8A98AB"; font.pixelSize: 14
        }
        KeButton {
            visible: page.offline
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重新加载"; primary: false; fontSize: 13; height: 32
            onClicked: page.queryData()
        }
    }
    KeLoading { objectName: "listLoading"; anchors.centerIn: list; running: page.loading; hideAtOnce: page.offline }

    Row {
        id: pager
        objectName: "pager"
        visible: page.rows.length > 0
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        KeButton { primary: false; text: "上一页"; fontSize: 13; height: 30; enabled: page.pageIndex > 1; onClicked: { page.pageIndex--; page.queryData() } }
        Text { objectName: "pageText"; anchors.verticalCenter: parent.verticalCenter; text: page.pageIndex + " / " + page.pageCount; color: "#5A6B80" }
        KeButton { primary: false; text: "下一页"; fontSize: 13; height: 30; enabled: page.pageIndex < page.pageCount; onClicked: { page.pageIndex++; page.queryData() } }
    }
}
