import QtQuick 2.15
import QtQuick.Window 2.15
import KeAccountManagerAdapter 1.0

// The client's one window: the version screen, the login window or the main
// view, one at a time, with the dialogs over them.
Window {
    id: mainWindow
    objectName: "mainWindow"

    // Scale factors of every size.
    readonly property real widthRate: Screen.width * 0.8 / 966
    readonly property real heightRate: widthRate / 1.5337

    property string windowState: "initial"
    property string strStage: ""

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
    property bool isParentRemindHadShowed: false
    property bool isAskForLeaveViewHasBeShowed: false
    property bool exitRequest: false
    property var linkManData: ({})

    width: Screen.width * 0.8
    height: width / 1.778
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: "学生端V" + appversion
    visible: true

    function resizeTo(w, h) {
        width = w
        height = h
        x = (Screen.width - w) / 2
        y = (Screen.height - h) / 2
    }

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
    }

    function saveLoginRecord() {
        accountMgr.saveUserInfo(loginView.userName, loginView.password,
                                loginView.rememberPassword ? 1 : 0, loginView.autoLogin ? 1 : 0,
                                isStudentUser ? 1 : 0, isParentRemindHadShowed ? 1 : 0,
                                isAskForLeaveViewHasBeShowed ? 1 : 0)
    }

    function prepareLogin() {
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

    Component.onCompleted: {
        var stage = accountMgr.getCurrentStage()
        strStage = stage === "api" ? "" : stage
        if (version.update)
            showUpdateFrimeWare()
        else
            prepareLogin()
    }

    KeAccountManagerAdapter {
        id: accountMgr
        onLoginSucceed: {
            mainWindow.saveLoginRecord()
            mainWindow.userName = loginView.userName
            mainWindow.exitRequest = true
            mainWindow.showMainWindow()
        }
        onLoginFailed: loginView.message = message
        onSigTokenFail: {
            loginView.message = "登录已过期,请重新登录!"
            mainWindow.exitRequest = false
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
            mainWindow.showLoginWindow()
        }
        onSetDownValue: updateView.showProgress(min, max)
        onSigDownloadFailed: updateView.showFailure(message)
    }

    KeUpdateView {
        id: updateView
        anchors.fill: parent
        visible: mainWindow.windowState === "version"
        status: version.status
        onUpdateNow: accountMgr.updateFirmware(true)
        onSkip: {
            accountMgr.updateFirmware(false)
            mainWindow.prepareLogin()
        }
    }

    KeLoginView {
        id: loginView
        anchors.fill: parent
        accountMgr: accountMgr
        visible: mainWindow.windowState === "login"
        onCloseRequested: Qt.quit()
    }

    KeHomeView {
        id: homeView
        anchors.fill: parent
        visible: mainWindow.windowState === "main"
        nameText: mainWindow.nameText
        headPicture: mainWindow.headPicture
        onChangePasswordRequested: passwordView.open(loginView.password)
        onLogoutRequested: {
            mainWindow.exitRequest = false
            loginView.autoLogin = false
            mainWindow.saveLoginRecord()
            mainWindow.showLoginWindow()
        }
        onCloseRequested: Qt.quit()
    }

    // Over the main view.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#66000000"
        visible: passwordView.visible
        MouseArea { anchors.fill: parent }
        KePasswordView {
            id: passwordView
            anchors.centerIn: parent
            width: Math.min(parent.width * 0.6, 420)
            height: 360
            visible: false
            accountMgr: accountMgr
        }
    }
}
