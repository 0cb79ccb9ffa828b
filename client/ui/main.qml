import QtQuick 2.15
import QtQuick.Window 2.15
import KeAccountManagerAdapter 1.0
import KeMassgeRemindManager 1.0
import PingThreadManagerAdapter 1.0
import "dialogs"
import "js/LessonRules.js" as Rules

// The client's one window: the version screen, the login window or the main
// view, one at a time, with the dialogs over them.
Window {
    id: mainWindow
    objectName: "mainWindow"

    // Scale factors of every size.
    readonly property real widthRate: Screen.width * 0.8 / 966
    readonly property real heightRate: widthRate / 1.5337

    property string windowState: "initial"
    property alias accountMgr: accountMgr
    property alias pingMgr: pingMgr

    // The logged-in user.
    property string userId: ""
    property string token: ""
    property string nickName: ""
    property string headPicture: ""
    property string mobileNo: ""
    property string userName: ""
    property string nameText: ""
    property bool isFirstUsing: false
    property bool isStudentUser: true
    property bool enterClassRoom: true
    property bool requstStatus: false
    property bool isPlatform: true
    property bool isParentRemindHadShowed: false
    property bool isAskForLeaveViewHasBeShowed: false
    property bool exitRequest: false
    property int interNetStatus: 0
    property int interNetValue: 5
    property int interNetGrade: 3
    property int routingPing: 5
    property int routingGrade: 3
    property int wifiDevice: 1
    property int wifiGrade: 3
    property bool isMiniClassroom: false
    property int currentMiniClassIndex: 3
    property int debugNetType: -1
    property string debugStage: ""
    property string strStage: "api"
    property var linkManData: ({})
    property int messageCount: 0
    property bool navigationReady: false
    property var navEntries: []   // {title, page}

    signal transferPage(int index, int subIndex)
    signal checkInterNetSuccess()
    // Leaving a small-class web classroom: the view unloads its page.
    signal sigMiniClassReback()

    width: Screen.width * 0.8
    height: width / 1.778
    flags: Qt.Window | Qt.FramelessWindowHint
    // Opaque, with square corners: a translucent top-level window is a
    // layered window on Windows, composed through the processor on every
    // frame, and needs a compositor elsewhere.
    color: "white"
    title: "学生端V" + appversion
    visible: true

    function resizeTo(w, h) {
        width = w
        height = h
        x = (Screen.width - w) / 2
        y = (Screen.height - h) / 2
    }
    function toggleMaximized() { visibility === Window.Maximized ? showNormal() : showMaximized() }
    function bannerLink() { return String(URL_ForgetPassword).split("/h5/")[0] + "/h5/news" }

    function showUpdateFrimeWare() {
        windowState = "version"
        resizeTo(430 * widthRate, 440 * heightRate)
    }
    function showLoginWindow() {
        windowState = "login"
        resizeTo(Screen.width / 1366 * 847, Screen.width / 1366 * 464)
        loginView.prepare()
    }
    function showMainWindow() {
        windowState = "main"
        resizeTo(1000 * widthRate * 0.9, 1000 * widthRate / 1.515 * 0.9)
        if (isFirstUsing && !isStudentUser)
            dialog(parentLoader).open()
    }

    // Operations of the pages.
    // Views that are not needed for the first frame are made on first use.
    function home() {
        homeLoader.asynchronous = false
        homeLoader.active = true
        return homeLoader.item
    }
    function dialog(loader) { loader.active = true; return loader.item }
    function addView(title, page, icon, selectedIcon) {
        var list = navEntries.slice()
        list.push({ title: title, page: page })
        navEntries = list
    }

    // The message box ends an entry that failed: entering is possible again.
    function showMessageBox(text) { enterClassRoom = true; dialog(overlaysLoader).showMessageBox(text) }
    // No second entry until this one has ended or failed.
    function showEntering() { enterClassRoom = false; dialog(overlaysLoader).showEntering() }
    function hideEntering() { if (overlaysLoader.item) overlaysLoader.item.hideEntering() }
    function showStatusNotice(text) { dialog(overlaysLoader).showStatusNotice(text) }
    function showDownload(min, max) { dialog(overlaysLoader).showDownload(min, max) }
    function updateDownload(value) { dialog(overlaysLoader).updateDownload(value) }
    function finishDownload() { if (overlaysLoader.item) overlaysLoader.item.finishDownload() }
    function showEvaluateView(lessonId) { dialog(evaluateLoader).start(lessonId) }
    function showLeaveView(lessonId, countdownLines, page) {
        dialog(leaveLoader).start(lessonId, countdownLines, isAskForLeaveViewHasBeShowed)
    }
    function openLessonList(keyword) {
        requstStatus = true
        home().keyWord = keyword
        home().setActiveView(1, 0)
    }
    function checkLogin() { accountMgr.getUserLoginStatus() }
    function confirmMiniLeave(index) { var d = dialog(miniLeaveLoader); d.entry = index; d.open() }

    function saveLoginRecord() {
        accountMgr.saveUserInfo(loginView.userName, loginView.password,
                                loginView.rememberPassword ? 1 : 0, loginView.autoLogin ? 1 : 0,
                                isStudentUser ? 1 : 0, isParentRemindHadShowed ? 1 : 0,
                                isAskForLeaveViewHasBeShowed ? 1 : 0)
    }

    function prepareLogin() {
        if (!navigationReady) {
            addView("课程表", "qrc:/XQMainView/KeMiniMainView.qml", "", "")
            addView("全部课程", "qrc:/studentcoach/KeStudentCoachView.qml", "", "")
            addView("直播课", "", "", "")
            addView("选课", "qrc:/miniClass/KeMiniClassList.qml", "", "")
            addView("提醒", "qrc:/studentMessageTips/KeMassgeView.qml", "", "")
            addView("SQ学商", "qrc:/studentSQText/KeSQTestView.qml", "", "")
            addView("课程规划", "", "", "")
            addView("小组课", "qrc:/KeMiniHomePage/KeMiniMainView.qml", "", "")
            navigationReady = true
        }
        if (userInfo.length === 0) {
            isFirstUsing = true
            isParentRemindHadShowed = false
            isAskForLeaveViewHasBeShowed = false
        } else {
            isStudentUser = userInfo[4] === "1"
            isParentRemindHadShowed = userInfo[5] === "1"
            isAskForLeaveViewHasBeShowed = userInfo[6] === "1"
        }
        loginView.fillFrom(userInfo)
        showLoginWindow()
    }

    function logOut() {
        messageCount = 0
        exitRequest = false
        enterClassRoom = true
        isMiniClassroom = false
        loginView.password = ""
        loginView.autoLogin = false
        saveLoginRecord()
        showLoginWindow()
    }

    Component.onCompleted: {
        var stage = accountMgr.getCurrentStage()
        strStage = stage === "api" ? "" : stage
        if (version.update)
            showUpdateFrimeWare()
        else
            prepareLogin()
    }

    onTransferPage: home().setActiveView(index, subIndex)
    onFrameSwapped: homeLoader.active = true

    KeAccountManagerAdapter {
        id: accountMgr
        onLoginSucceed: {
            mainWindow.saveLoginRecord()
            mainWindow.userName = loginView.userName
            remindMgr.getRemind(2, 1)
            mainWindow.showMainWindow()
            mainWindow.exitRequest = false
            mainWindow.home().setActiveView(0, 0)
            mainWindow.exitRequest = true
        }
        onLoginFailed: loginView.message = message
        onSigTokenFail: {
            mainWindow.messageCount = 0
            if (exitLoader.item) exitLoader.item.visible = false
            mainWindow.exitRequest = false
            mainWindow.enterClassRoom = true
            if (!loginView.rememberPassword)
                loginView.password = ""
            mainWindow.showLoginWindow()
            loginView.message = "登录已过期,请重新登录!"
        }
        onTeacherInfoChanged: {
            mainWindow.nameText = teacherInfo.realName !== "" ? teacherInfo.realName
                                : teacherInfo.nickName !== "" ? teacherInfo.nickName : teacherInfo.mobileNo
            mainWindow.userId = teacherInfo.userId
            mainWindow.token = teacherInfo.token
            mainWindow.nickName = teacherInfo.nickName
            mainWindow.mobileNo = teacherInfo.mobileNo
            mainWindow.headPicture = teacherInfo.headPicture
        }
        onLinkManInfo: mainWindow.linkManData = linkManData
        onUpdatePasswordChanged: {
            loginView.password = ""
            mainWindow.exitRequest = false
            mainWindow.showLoginWindow()
        }
        onSetDownValue: if (updateLoader.item) updateLoader.item.showProgress(min, max)
        onSigDownloadFailed: if (updateLoader.item) updateLoader.item.showFailure(message)
    }

    KeMassgeRemindManager {
        id: remindMgr
        // The badge counts unread reminders: those of the first page of all
        // reminders (newest first), then the poll's count of new ones.
        onRemindChange: { var n = Rules.unreadCount(remindData, false); if (n >= 0) mainWindow.messageCount = n }
        onRemindNewChange: { var n = Rules.unreadCount(remindNew, true); if (n >= 0) mainWindow.messageCount = n }
        onSigStageInfo: { mainWindow.debugNetType = netType; mainWindow.debugStage = stageInfo }
    }

    PingThreadManagerAdapter {
        id: pingMgr
        onSigCurrentNetworkStatus: { mainWindow.interNetGrade = netStatus; mainWindow.interNetValue = netValue }
        onSigCurrentInternetStatus: mainWindow.interNetStatus = internetStatus
        onSigWifiDeviceCount: mainWindow.wifiDevice = count
        onSigCurrentRoutingValue: { mainWindow.routingGrade = netStatus; mainWindow.routingPing = routingValue; mainWindow.checkInterNetSuccess() }
    }

    Loader {
        id: updateLoader
        anchors.fill: parent
        active: version.update
        visible: mainWindow.windowState === "version"
        sourceComponent: KeUpdateView {
            status: version.status
            onUpdateNow: accountMgr.updateFirmware(true)
            onSkip: {
                accountMgr.updateFirmware(false)
                mainWindow.prepareLogin()
            }
            onCloseRequested: { mainWindow.dialog(exitLoader).logout = false; mainWindow.dialog(exitLoader).open() }
        }
    }

    KeLoginView {
        id: loginView
        anchors.fill: parent
        accountMgr: accountMgr
        visible: mainWindow.windowState === "login"
        onCloseRequested: { mainWindow.dialog(exitLoader).logout = false; mainWindow.dialog(exitLoader).open() }
        onMaintenanceRequested: mainWindow.dialog(maintenanceLoader).open()
    }

    Loader {
        id: homeLoader
        objectName: "homeLoader"
        anchors.fill: parent
        // Made in the background once the first screen is up; home() makes
        // it at once when it is needed before that.
        active: false
        asynchronous: true
        visible: mainWindow.windowState === "main"
        sourceComponent: KeHomeView {
            appWindow: mainWindow
            entries: mainWindow.navEntries
            nameText: mainWindow.nameText
            headPicture: mainWindow.headPicture
            networkStatus: mainWindow.interNetGrade
            messageCount: mainWindow.messageCount
            onChangePasswordRequested: mainWindow.dialog(passwordLoader).open(loginView.password)
            onContactRequested: mainWindow.dialog(contactLoader).open()
            onDeviceDisplayer: mainWindow.showDeviceTest()
            onLogoutRequested: { mainWindow.dialog(exitLoader).logout = true; mainWindow.dialog(exitLoader).open() }
            onCloseRequested: { mainWindow.dialog(exitLoader).logout = false; mainWindow.dialog(exitLoader).open() }
        }
    }

    // The device test, made when first asked for so that the first frame of
    // the client does not wait for the media engine.
    Loader {
        id: deviceTestLoader
        objectName: "deviceTestLoader"
        anchors.fill: parent
        z: 20
        active: false
        source: "qrc:/KeDevicetesting.qml"
        onLoaded: item.appWindow = mainWindow
        Connections {
            target: deviceTestLoader.item
            function onRouterTestRequested() { pingMgr.getRoutingDeviceNumber() }
        }
        Connections {
            target: mainWindow
            function onCheckInterNetSuccess() { if (deviceTestLoader.item) deviceTestLoader.item.checkInterNetSuccess() }
        }
    }
    function showDeviceTest() {
        deviceTestLoader.active = true
        deviceTestLoader.item.open()
    }

    // Over the main view.
    Rectangle {
        anchors.fill: parent
        color: "#66000000"
        objectName: "passwordBackdrop"
        // The view's own flag, not its visibility: that one is false while
        // this backdrop is hidden, so the backdrop could never show.
        visible: passwordLoader.item !== null && passwordLoader.item.opened
        MouseArea { anchors.fill: parent }
        Loader {
            id: passwordLoader
            anchors.centerIn: parent
            active: false
            sourceComponent: KePasswordView {
                width: Math.min(mainWindow.width * 0.6, 420)
                height: 360
                accountMgr: mainWindow.accountMgr
            }
        }
    }

    Loader {
        id: exitLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeExitDialog {
            onConfirmed: {
                if (logout) {
                    mainWindow.logOut()
                } else {
                    accountMgr.doUplaodLogFile()
                    mainWindow.close()
                    Qt.quit()
                }
            }
        }
    }
    Loader { id: contactLoader; anchors.fill: parent; active: false; sourceComponent: KeContactView { linkManData: mainWindow.linkManData } }
    Loader {
        id: parentLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeParentNotice {
            onAcknowledged: {
                mainWindow.isParentRemindHadShowed = true
                var r = accountMgr.getUserLoginInfo()
                if (r.length >= 7)
                    accountMgr.saveUserInfo(r[0], r[1], Number(r[2]), Number(r[3]), Number(r[4]), 1, Number(r[6]))
            }
        }
    }
    Loader {
        id: maintenanceLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeMaintenanceBox {
            onGranted: {
                remindMgr.getCurrentStage()
                var env = mainWindow.dialog(environmentLoader)
                env.prepare(mainWindow.debugStage)
                env.open()
            }
        }
    }
    Loader {
        id: environmentLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeEnvironmentDialog { onChosen: remindMgr.updateStage(type, stage) }
    }
    Loader {
        id: leaveLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeLeaveView {
            accountMgr: mainWindow.accountMgr
            onRulesAcknowledged: {
                mainWindow.isAskForLeaveViewHasBeShowed = true
                mainWindow.saveLoginRecord()
            }
            onSucceeded: mainWindow.home().getActiveView()
        }
    }
    Loader {
        id: evaluateLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeEvaluateView { onRefreshData: mainWindow.home().getActiveView() }
    }
    Loader {
        id: miniLeaveLoader
        anchors.fill: parent
        active: false
        sourceComponent: KeMiniLeaveDialog {
            onConfirmed: {
                mainWindow.sigMiniClassReback()
                mainWindow.isMiniClassroom = false
                mainWindow.home().setActiveView(entry, 0)
            }
        }
    }
    Loader {
        id: overlaysLoader
        anchors.fill: parent
        z: 60
        active: false
        sourceComponent: KeOverlays { isStudentUser: mainWindow.isStudentUser }
    }
}
