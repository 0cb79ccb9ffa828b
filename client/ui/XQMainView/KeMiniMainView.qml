import QtQuick 2.15
import KeLessonManagerAdapter 1.0
import "../components"
import "../js/LessonRules.js" as Rules

// The schedule page ("课程表"): a month calendar with the lesson days marked,
// and the lessons of the chosen day with their clocks.
Item {
    id: page
    objectName: "schedulePage"

    property var appWindow
    property date now: new Date()
    property date shownMonth: new Date(now.getFullYear(), now.getMonth(), 1)
    property date selectedDay: new Date(now.getFullYear(), now.getMonth(), now.getDate())
    property var lessonDays: []
    property var rows: []
    property bool loading: false
    property bool offline: false
    property string rememberedLessonId: ""
    signal transferPage(string keyword)

    function queryData() {
        queryMonth()
        queryDay(selectedDay)
    }
    function refreshPage() { queryData() }

    function queryMonth() {
        lessonMgr.getCurrentMonthLessonData(Rules.formatDay(shownMonth, "-"))
    }
    function queryDay(day) {
        selectedDay = day
        if (appWindow && appWindow.interNetGrade === 0) {
            offline = true
            return
        }
        offline = false
        loading = true
        lessonMgr.getCurrentDayLessonData(Rules.formatDay(day, "/"))
    }
    function launchObject(row) {
        return {
            appId: "", appKey: "", roomId: String(row.roomId || ""), userId: appWindow ? appWindow.userId : "",
            userRole: "1", nickName: appWindow ? appWindow.nameText : "", envType: appWindow ? appWindow.strStage : "",
            lessonId: String(row.lessonId), lessonTypeType: Number(row.lessonType), isDesignConfirm: 0
        }
    }
    function enter(row, state) {
        if (state.entersClassroom) {
            if (appWindow && !appWindow.enterClassRoom)
                return
            if (appWindow)
                appWindow.showEntering()
            rememberedLessonId = String(row.lessonId)
            lessonMgr.lessonType = String(row.lessonType)
            lessonMgr.lessonPlanStartTime = row.startTime + ":00"
            lessonMgr.lessonPlanEndTime = row.endTime + ":00"
            lessonMgr.runClassRoom(launchObject(row))
        } else if (Number(row.processingMethord) === 0) {
            lessonMgr.getRepeatPlayer(launchObject(row))
        } else {
            lessonMgr.runPlayer(launchObject(row))
        }
    }
    function lookCourse(row) {
        if (Number(row.processingMethord) === 0)
            lessonMgr.getLookCourse({ lessonId: String(row.lessonId), startTime: String(row.startTime).split(" ")[0],
                                      lessonStatus: Number(row.lessonStatus) })
        else
            lessonMgr.runCourse(launchObject(row))
    }



    Timer { interval: 1000; running: page.visible; repeat: true; onTriggered: page.now = new Date() }
    Timer { id: renewTimer; interval: 2000; onTriggered: page.queryData() }

    KeLessonManagerAdapter {
        id: lessonMgr
        onSigGetDayLessonData: {
            page.rows = dayData
            page.loading = false
            for (var i = 0; i < dayData.length; ++i) {
                var row = dayData[i]
                var state = Rules.scheduleRow(row, page.now)
                if (String(row.lessonId) === page.rememberedLessonId && state.canEvaluate && page.appWindow) {
                    page.rememberedLessonId = ""
                    page.appWindow.showEvaluateView(String(row.lessonId))
                }
            }
        }
        onSigGetMonthLessonData: page.lessonDays = monthData
        onRequestTimerOut: {
            page.loading = false
            page.offline = true
            page.rows = []
            if (page.appWindow) page.appWindow.enterClassRoom = true
        }
        onSigMessageBoxInfo: if (page.appWindow) page.appWindow.showMessageBox(strMsg)
        onSigRepeatPlayer: if (page.appWindow) page.appWindow.showStatusNotice("录播暂未生成，请在课程结束半小时后进行查看!")
        onShowEnterRoomStatusTips: if (page.appWindow) page.appWindow.showStatusNotice(statusText)
        onLessonlistRenewSignal: {
            if (page.appWindow) { page.appWindow.hideEntering(); page.appWindow.enterClassRoom = true }
            renewTimer.restart()
        }
        onSetDownValue: if (page.appWindow) page.appWindow.showDownload(min, max)
        onDownloadChanged: if (page.appWindow) page.appWindow.updateDownload(currentValue)
        onDownloadFinished: if (page.appWindow) page.appWindow.finishDownload()
    }

    // ---------------------------------------------------------------- calendar
    Rectangle {
        id: calendar
        objectName: "calendar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        height: 300
        radius: 10
        color: "white"
        enabled: !page.loading

        Row {
            id: monthBar
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 12
            spacing: 24
            Text {
                objectName: "monthBack"
                text: "‹"; font.pixelSize: 22; color: "#5A6B80"
                MouseArea {
                    anchors.fill: parent; anchors.margins: -8
                    onClicked: { page.shownMonth = new Date(page.shownMonth.getFullYear(), page.shownMonth.getMonth() - 1, 1); page.queryMonth() }
                }
            }
            // A fixed width: the arrows stay put when the title changes width.
            Text {
                objectName: "monthTitle"
                width: 120
                horizontalAlignment: Text.AlignHCenter
                text: page.shownMonth.getFullYear() + "年" + (page.shownMonth.getMonth() + 1) + "月"
                font.pixelSize: 17; font.bold: true; color: "#1F2D3D"
            }
            Text {
                objectName: "monthForward"
                text: "›"; font.pixelSize: 22; color: "#5A6B80"
                MouseArea {
                    anchors.fill: parent; anchors.margins: -8
                    onClicked: { page.shownMonth = new Date(page.shownMonth.getFullYear(), page.shownMonth.getMonth() + 1, 1); page.queryMonth() }
                }
            }
        }
        Row {
            id: weekdays
            anchors.top: monthBar.bottom
            anchors.topMargin: 10
            x: 12
            Repeater {
                model: ["日", "一", "二", "三", "四", "五", "六"]
                Text { width: (calendar.width - 24) / 7; horizontalAlignment: Text.AlignHCenter; text: modelData; color: "#8A98AB"; font.pixelSize: 13 }
            }
        }
        Grid {
            anchors.top: weekdays.bottom
            anchors.topMargin: 6
            x: 12
            columns: 7
            Repeater {
                model: 42
                Item {
                    readonly property date day: new Date(page.shownMonth.getFullYear(), page.shownMonth.getMonth(),
                                                         1 - page.shownMonth.getDay() + index)
                    readonly property bool inMonth: day.getMonth() === page.shownMonth.getMonth()
                    readonly property bool isToday: Rules.formatDay(day) === Rules.formatDay(page.now)
                    readonly property bool isSelected: Rules.formatDay(day) === Rules.formatDay(page.selectedDay)
                    readonly property bool hasLessons: page.lessonDays.indexOf(Rules.formatDay(day)) >= 0
                    width: (calendar.width - 24) / 7
                    height: 36
                    Rectangle {
                        anchors.centerIn: parent
                        width: 32; height: 32; radius: 16
                        color: isSelected ? "#2F80ED" : "transparent"
                        border.color: isToday && !isSelected ? "#2F80ED" : "transparent"
                    }
                    Text {
                        anchors.centerIn: parent
                        text: isToday ? "今天" : day.getDate()
                        font.pixelSize: isToday ? 11 : 14
                        color: isSelected ? "white" : inMonth ? "#1F2D3D" : "#C5CDD8"
                    }
                    Rectangle {
                        visible: hasLessons
                        width: 5; height: 5; radius: 2.5
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        color: isSelected ? "white" : "#F2994A"
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.queryDay(day) }
                }
            }
        }
    }

    // ---------------------------------------------------------------- the day
    Text {
        id: dayTitle
        anchors.top: calendar.bottom
        anchors.left: calendar.left
        anchors.topMargin: 14
        text: "当日课程"
        font.pixelSize: 16; font.bold: true; color: "#1F2D3D"
    }
    ListView {
        id: dayList
        objectName: "dayList"
        anchors.top: dayTitle.bottom
        anchors.topMargin: 10
        anchors.left: calendar.left
        anchors.right: calendar.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        clip: true
        spacing: 10
        focus: true
        // The rows of the previous day do not show under the loading view.
        visible: !page.loading
        model: page.offline ? [] : page.rows
        Keys.onUpPressed: contentY = Math.max(0, contentY - 20)
        Keys.onDownPressed: contentY = Math.min(Math.max(0, contentHeight - height), contentY + 20)
        delegate: Rectangle {
            id: rowItem
            readonly property var row: modelData
            readonly property var state: Rules.scheduleRow(row, page.now)
            objectName: "lessonRow_" + row.lessonId
            width: dayList.width
            height: 92
            radius: 10
            color: "white"
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Row {
                    spacing: 8
                    Text {
                        text: "科目:" + (row.subjectName || "")
                        font.pixelSize: 15; font.bold: true; color: "#1F2D3D"
                        elide: Text.ElideRight; width: Math.min(implicitWidth, 260)
                    }
                    Text { visible: Number(row.lessonType) === 11; text: "(家长会)"; color: "#F2994A"; font.pixelSize: 14 }
                    KeQaMark { objectName: "qaMark"; visible: Number(row.lessonType) === 2 }
                    KeBadge { objectName: "badge"; kind: rowItem.state.picture }
                }
                Text {
                    text: "授课老师: " + (row.teacherName || "") + "    课程ID: " + row.lessonId
                    font.pixelSize: 13; color: "#5A6B80"; elide: Text.ElideRight; width: parent.width
                }
                Text { text: row.lessonDateShowText || ""; font.pixelSize: 13; color: "#8A98AB" }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                KeLessonExtras { row: rowItem.row; appWindow: page.appWindow }
                KeButton { primary: false; text: "查看课件"; fontSize: 13; height: 32; onClicked: page.lookCourse(row) }
                KeButton {
                    objectName: "enterButton"
                    text: rowItem.state.buttonText
                    enabled: rowItem.state.buttonEnabled && (!page.appWindow || page.appWindow.enterClassRoom)
                    fontSize: 13; height: 32
                    onClicked: page.enter(row, rowItem.state)
                }
            }
        }
    }
    Column {
        anchors.centerIn: dayList
        spacing: 10
        visible: !page.loading && (page.offline || page.rows.length === 0)
        Text {
            objectName: "dayPlaceholder"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.offline ? "网络连接失败，请检查网络后重试" : "当天没有课程"
            color: "#8A98AB"; font.pixelSize: 14
        }
        KeButton {
            visible: page.offline
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重新加载"; primary: false; fontSize: 13; height: 32
            onClicked: page.queryData()
        }
    }
    KeLoading { objectName: "dayLoading"; anchors.centerIn: dayList; running: page.loading; hideAtOnce: page.offline }
}
