import QtQuick 2.15
import KeMiniLessonManager 1.0
import "../components"
import "MiniRules.js" as Mini

// The small-class screen: "首页" (the reminder line, the platform's home page
// and the course catalogue with its pager), "订单" (the platform's order
// page) and "我的" (the student's own classes, each opening its detail).
// The two web pages are made when their tab is first shown.
Item {
    id: page
    objectName: "miniClassPage"
    property var appWindow
    property int tab: 0
    property int pageNo: 1
    property int pageSize: 6
    property int total: 0
    property var courses: []
    property var classes: []
    property var tips: ({ isShow: false })
    property bool loading: false
    property bool failed: false
    property bool classesFailed: false
    property var course: null
    signal transferPage(string keyword)

    function queryData() {
        loadCatalogue()
        mini.getEnterClassTips()
        if (tab === 2)
            mini.getMiniLessonMyLesson("1", "-1")
    }
    function refreshPage() { queryData() }
    function loadCatalogue() {
        loading = true
        mini.getMiniLessonList(String(pageNo), String(pageSize))
    }
    function showTab(index) {
        tab = index
        detail.visible = false
        if (index === 2)
            mini.getMiniLessonMyLesson("1", "-1")
    }
    function webTail() { return appWindow ? Mini.h5Tail(appWindow) : "" }
    function enterPlan(planId) {
        if (appWindow && !appWindow.isPlatform) {
            var talk = mini.getTalkEnterClass(planId, "1")
            if (talk.data && talk.data.length > 0 && talk.data[0].path)
                webRoom.open(talk.data[0].path)
            return
        }
        var dto = mini.getEnterClass(planId)
        if (dto.path)
            webRoom.open(dto.path)
    }
    function followTip() {
        if (Number(tips.handleStatus) === 1)
            enterPlan(String(tips.executionPlanId))
        else
            webRoom.open(mini.getH5Url(String(tips.executionPlanId), String(tips.handleStatus), "", ""))
    }
    function openClass(info) {
        detail.classInfo = info
        detail.type = 0
        detail.visible = true
        detail.load()
    }

    KeMiniLessonManager {
        id: mini
        onStudentLessonInfoChanged: {
            page.loading = false
            var ok = lessonInfo && String(lessonInfo.result).toLowerCase() === "success" && lessonInfo.data
            page.failed = !ok
            page.total = ok ? Number(lessonInfo.data.total) || 0 : 0
            page.courses = ok && Array.isArray(lessonInfo.data.list) ? lessonInfo.data.list : []
        }
        onMyMiniLessonInfoChanged: {
            var ok = lessonInfo && String(lessonInfo.result).toLowerCase() === "success" && lessonInfo.data
            page.classesFailed = !ok
            page.classes = ok && Array.isArray(lessonInfo.data.list) ? lessonInfo.data.list : []
        }
        onStudentLesonListInfoChanged: page.course = lessonInfo && lessonInfo.data ? lessonInfo.data : null
        onEnterClassTips: page.tips = tipsData
        onRequestTimerOut: { page.loading = false; page.failed = true }
        onLessonlistRenewSignal: page.queryData()
        onSigJoinroomfail: { page.loading = false; if (page.appWindow) page.appWindow.showMessageBox(mini.joinroomFailText) }
        onSigJoinClassroom: if (page.appWindow) { if (status === "startClassroom") page.appWindow.showEntering(); else page.appWindow.hideEntering() }
        onHideEnterClassRoomItem: if (page.appWindow) page.appWindow.hideEntering()
        onSetDownValue: if (page.appWindow) page.appWindow.showDownload(min, max)
        onDownloadChanged: if (page.appWindow) page.appWindow.updateDownload(currentValue)
        onDownloadFinished: if (page.appWindow) page.appWindow.finishDownload()
        onSigMessageBoxInfo: if (page.appWindow) page.appWindow.showMessageBox(strMsg)
    }

    // ---------------------------------------------------------------- tabs
    Row {
        id: tabBar
        x: 16; y: 12
        spacing: 28
        Repeater {
            model: ["首页", "订单", "我的"]
            Column {
                spacing: 4
                Text { objectName: "miniTab" + index; text: modelData; font.pixelSize: 16; font.bold: page.tab === index
                    color: page.tab === index ? "#2F80ED" : "#5A6B80"
                    MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.showTab(index) } }
                Rectangle { width: 28; height: 3; radius: 1.5; color: page.tab === index ? "#2F80ED" : "transparent" }
            }
        }
    }

    Item {
        id: body
        anchors.top: tabBar.bottom; anchors.topMargin: 10
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom

        // ---- 首页
        Item {
            id: homeTab
            anchors.fill: parent
            visible: page.tab === 0
            Rectangle {
                id: tipLine
                objectName: "miniTipLine"
                visible: page.tips.isShow === true
                x: 16; width: parent.width - 32; height: visible ? 34 : 0; radius: 6; color: "#FFF6EC"
                Row {
                    anchors.verticalCenter: parent.verticalCenter; x: 12; spacing: 4
                    Text { text: Mini.tipTexts(page.tips.handleStatus)[0]; color: "#D9822B"; font.pixelSize: 13 }
                    Text { objectName: "miniTipLink"; text: Mini.tipTexts(page.tips.handleStatus)[1]; color: "#2F80ED"; font.pixelSize: 13; font.underline: true
                        MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: page.followTip() } }
                }
            }
            Loader {
                id: homeWeb
                objectName: "miniHomeWeb"
                anchors.top: tipLine.bottom; anchors.topMargin: 8
                x: 16; width: parent.width - 32; height: active ? Math.min(180, parent.height * 0.3) : 0
                // Made the first time the tab is shown, then kept.
                active: false
                readonly property bool wanted: page.visible && page.tab === 0 && URL_MiniClassHomePage !== ""
                onWantedChanged: if (wanted) active = true
                Component.onCompleted: if (wanted) active = true
                source: "KeMiniWebPage.qml"
                onLoaded: { item.platformAddress = URL_MiniClassHomePage; item.url = URL_MiniClassHomePage + page.webTail() }
            }
            GridView {
                id: grid
                objectName: "miniCourseGrid"
                anchors.top: homeWeb.bottom; anchors.topMargin: 10
                anchors.bottom: pager.top; anchors.bottomMargin: 8
                x: 16; width: parent.width - 32
                clip: true
                cellWidth: width / 3; cellHeight: 170
                model: page.courses
                delegate: Item {
                    width: grid.cellWidth; height: grid.cellHeight
                    Rectangle {
                        anchors.fill: parent; anchors.margins: 6; radius: 10; color: "white"; clip: true
                        Image { id: cover; width: parent.width; height: parent.height - 56; source: modelData.bigCoverUrl || ""
                            fillMode: Image.PreserveAspectCrop; asynchronous: true }
                        Text { anchors.top: cover.bottom; anchors.topMargin: 6; x: 10; width: parent.width - 20
                            text: modelData.name || ""; font.pixelSize: 14; font.bold: true; color: "#1F2D3D"; elide: Text.ElideRight }
                        Text { anchors.bottom: parent.bottom; anchors.bottomMargin: 6; x: 10
                            text: "¥" + (modelData.price || ""); font.pixelSize: 13; color: "#EB5757" }
                        MouseArea { anchors.fill: parent; onClicked: mini.getMiniLessonItemInfo(String(modelData.courseId)) }
                    }
                }
            }
            Text {
                objectName: "miniCataloguePlaceholder"
                anchors.centerIn: grid
                visible: !page.loading && page.courses.length === 0
                text: page.failed ? "加载失败，请点击刷新重试" : "暂无课程"
                color: "#8A98AB"; font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.loadCatalogue() }
            }
            KeLoading { anchors.centerIn: grid; running: page.loading }
            Row {
                id: pager
                objectName: "miniPager"
                anchors.bottom: parent.bottom; anchors.bottomMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                KeButton { height: 30; fontSize: 13; primary: false; text: "上一页"; enabled: page.pageNo > 1
                    onClicked: { page.pageNo -= 1; page.loadCatalogue() } }
                Text { anchors.verticalCenter: parent.verticalCenter; objectName: "miniPageText"
                    text: page.pageNo + " / " + Mini.pageCount(page.total, page.pageSize); font.pixelSize: 14; color: "#5A6B80" }
                KeButton { height: 30; fontSize: 13; primary: false; text: "下一页"
                    enabled: page.pageNo < Mini.pageCount(page.total, page.pageSize)
                    onClicked: { page.pageNo += 1; page.loadCatalogue() } }
            }
        }

        // ---- 订单
        Loader {
            id: ordersWeb
            objectName: "miniOrdersWeb"
            anchors.fill: parent; anchors.margins: 16
            visible: page.tab === 1
            active: false
            source: "KeMiniWebPage.qml"
            onVisibleChanged: if (visible) active = true
            onLoaded: { item.platformAddress = URL_MiniClassOrderList; item.url = URL_MiniClassOrderList + page.webTail() }
        }

        // ---- 我的
        ListView {
            id: classList
            objectName: "miniClassList"
            anchors.fill: parent; anchors.margins: 16
            visible: page.tab === 2
            clip: true; spacing: 10
            model: page.classes
            delegate: Rectangle {
                objectName: "miniClass_" + modelData.classId
                width: classList.width; height: 76; radius: 10; color: "white"
                Column {
                    anchors.verticalCenter: parent.verticalCenter; x: 16; spacing: 6
                    Text { text: modelData.className || ""; font.pixelSize: 15; font.bold: true; color: "#1F2D3D" }
                    Text { text: (modelData.courseName || "") + "    " + (modelData.teacherName || "") + "    已上 "
                                 + (modelData.finishedCount || 0) + "/" + (modelData.lessonCount || 0) + " 讲"
                           font.pixelSize: 13; color: "#5A6B80" }
                }
                Text { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                    text: "查看 ›"; color: "#2F80ED"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: page.openClass(modelData) }
            }
        }
        Text {
            anchors.centerIn: classList
            visible: page.tab === 2 && page.classes.length === 0
            text: page.classesFailed ? "加载失败，请点击刷新重试" : "还没有报名的小班课"
            color: "#8A98AB"; font.pixelSize: 14
        }
        KeMiniClassDetail {
            id: detail
            anchors.fill: parent
            visible: false
            appWindow: page.appWindow
            onBack: visible = false
            onWebRequested: webRoom.open(url)
        }
    }

    // Details of a course of the catalogue.
    KeDialog {
        id: courseView
        objectName: "miniCourseInfo"
        visible: page.course !== null
        title: page.course ? page.course.name || "" : ""
        cardWidth: 420; cardHeight: 260
        onClosed: page.course = null
        Column {
            width: parent.width; spacing: 10
            Text { width: parent.width; wrapMode: Text.WordWrap; text: page.course ? page.course.description || "" : ""; font.pixelSize: 14; color: "#5A6B80" }
            Text { text: page.course ? "共 " + (page.course.lessonCount || 0) + " 讲    ¥" + (page.course.price || "") : ""; font.pixelSize: 14; color: "#EB5757" }
        }
    }

    KeMiniWebClassroom {
        id: webRoom
        appWindow: page.appWindow
        onFailed: if (page.appWindow) page.appWindow.showMessageBox(text)
    }
}
