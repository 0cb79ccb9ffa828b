import QtQuick 2.15
import KeLessonManagerAdapter 1.0
import "../components"
import "../js/LessonRules.js" as Rules

// The group-lesson page ("小组课"): a month calendar with the days that have
// group lessons, and the lessons of the chosen day from the live-room
// timetable; entering, playback and courseware start the live-room programs.
Item {
    id: page
    objectName: "groupLessonPage"

    property var appWindow
    property date now: new Date()
    property date shownMonth: new Date(now.getFullYear(), now.getMonth(), 1)
    property date selectedDay: new Date(now.getFullYear(), now.getMonth(), now.getDate())
    property var lessonDays: []
    property var rows: []
    property bool loading: false
    property bool offline: false
    signal transferPage(string keyword)

    function queryData() {
        queryMonth()
        queryDay(selectedDay)
    }
    function refreshPage() { queryData() }
    function queryMonth() {
        var last = new Date(shownMonth.getFullYear(), shownMonth.getMonth() + 1, 0)
        lessonMgr.getMonthLessonData(Rules.formatDay(shownMonth, "-"), Rules.formatDay(last, "-"))
    }
    function queryDay(day) {
        selectedDay = day
        offline = false
        loading = true
        lessonMgr.getDayLessonData(Rules.formatDay(day, "-"))
    }
    function roomData(row) {
        var w = appWindow
        return { roomId: String(row.roomId || ""), userRole: w && !w.isStudentUser ? "3" : "1",
                 nickName: w ? w.nameText : "", envType: w ? w.strStage : "", lessonTypeType: 0, isDesignConfirm: 0,
                 appId: "", appKey: "" }
    }
    // 0 not started, 1 under way, 2 ended.
    function buttonText(status) { return status === 1 ? "进入教室" : status === 2 ? "看回放" : "未开始" }
    function act(row) {
        var status = Number(row.status)
        if (status === 1) {
            if (appWindow) appWindow.showEntering()
            lessonMgr.runClassRoom(roomData(row))
        } else if (status === 2) {
            lessonMgr.runPlayer(roomData(row))
        }
    }
    function clockOf(text) { return String(text || "").substring(11, 16) }

    Timer { interval: 60000; running: page.visible; repeat: true; onTriggered: page.now = new Date() }

    KeLessonManagerAdapter {
        id: lessonMgr
        onSigGetDayLessonData: { page.rows = dayData; page.loading = false }
        onSigGetMonthLessonData: page.lessonDays = monthData
        onRequestTimerOut: { page.loading = false; page.offline = true; page.rows = [] }
        onSigMessageBoxInfo: if (page.appWindow) page.appWindow.showMessageBox(strMsg)
        onLessonlistRenewSignal: { if (page.appWindow) page.appWindow.hideEntering(); page.queryDay(page.selectedDay) }
    }

    Rectangle {
        id: calendar
        objectName: "groupCalendar"
        anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
        anchors.margins: 16
        height: 300; radius: 10; color: "white"
        Row {
            id: monthBar
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top; anchors.topMargin: 12
            spacing: 24
            Text { text: "‹"; font.pixelSize: 22; color: "#5A6B80"
                MouseArea { anchors.fill: parent; anchors.margins: -8
                    onClicked: { page.shownMonth = new Date(page.shownMonth.getFullYear(), page.shownMonth.getMonth() - 1, 1); page.queryMonth() } } }
            Text { objectName: "groupMonthTitle"; text: page.shownMonth.getFullYear() + "年" + (page.shownMonth.getMonth() + 1) + "月"
                font.pixelSize: 17; font.bold: true; color: "#1F2D3D" }
            Text { text: "›"; font.pixelSize: 22; color: "#5A6B80"
                MouseArea { anchors.fill: parent; anchors.margins: -8
                    onClicked: { page.shownMonth = new Date(page.shownMonth.getFullYear(), page.shownMonth.getMonth() + 1, 1); page.queryMonth() } } }
        }
        Row {
            id: weekdays
            anchors.top: monthBar.bottom; anchors.topMargin: 10
            x: 12
            Repeater {
                model: ["日", "一", "二", "三", "四", "五", "六"]
                Text { width: (calendar.width - 24) / 7; horizontalAlignment: Text.AlignHCenter; text: modelData; color: "#8A98AB"; font.pixelSize: 13 }
            }
        }
        Grid {
            anchors.top: weekdays.bottom; anchors.topMargin: 6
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
                    Rectangle { anchors.centerIn: parent; width: 32; height: 32; radius: 16
                        color: isSelected ? "#27AE60" : "transparent"; border.color: isToday && !isSelected ? "#27AE60" : "transparent" }
                    Text { anchors.centerIn: parent; text: isToday ? "今天" : day.getDate(); font.pixelSize: isToday ? 11 : 14
                        color: isSelected ? "white" : inMonth ? "#1F2D3D" : "#C5CDD8" }
                    Rectangle { visible: hasLessons; width: 5; height: 5; radius: 2.5
                        anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom
                        color: isSelected ? "white" : "#F2994A" }
                    MouseArea { anchors.fill: parent; onClicked: page.queryDay(day) }
                }
            }
        }
    }

    Text {
        id: dayTitle
        anchors.top: calendar.bottom; anchors.left: calendar.left; anchors.topMargin: 14
        text: "当日小组课"
        font.pixelSize: 16; font.bold: true; color: "#1F2D3D"
    }
    ListView {
        id: dayList
        objectName: "groupDayList"
        anchors.top: dayTitle.bottom; anchors.topMargin: 10
        anchors.left: calendar.left; anchors.right: calendar.right
        anchors.bottom: parent.bottom; anchors.bottomMargin: 12
        clip: true; spacing: 10
        model: page.offline ? [] : page.rows
        delegate: Rectangle {
            readonly property var row: modelData
            objectName: "groupRow_" + row.roomId
            width: dayList.width; height: 80; radius: 10; color: "white"
            Column {
                anchors.left: parent.left; anchors.leftMargin: 16; anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text { text: row.courseName || ""; font.pixelSize: 15; font.bold: true; color: "#1F2D3D" }
                Text { text: "授课老师: " + (row.teacherName || "") + "    " + page.clockOf(row.startTime) + "-" + page.clockOf(row.endTime)
                    font.pixelSize: 13; color: "#5A6B80" }
            }
            Row {
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                KeButton { primary: false; text: "查看课件"; fontSize: 13; height: 32; onClicked: lessonMgr.runCourse(page.roomData(row)) }
                KeButton { text: page.buttonText(Number(row.status)); enabled: Number(row.status) !== 0
                    fontSize: 13; height: 32; onClicked: page.act(row) }
            }
        }
    }
    Text {
        objectName: "groupDayPlaceholder"
        anchors.centerIn: dayList
        visible: !page.loading && (page.offline || page.rows.length === 0)
        text: page.offline ? "网络连接失败，请检查网络后重试" : "当天没有小组课"
        color: "#8A98AB"; font.pixelSize: 14
    }
    KeLoading { anchors.centerIn: dayList; running: page.loading }
}
