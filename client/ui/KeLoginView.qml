import QtQuick 2.15
import "components"

// The login window: mobile number and password, the two check boxes, and the
// links to sign up and to recover the password.
Rectangle {
    id: loginView
    objectName: "loginView"

    property var accountMgr
    property alias userName: nameField.text
    property alias password: passwordField.text
    property alias rememberPassword: rememberCheck.checked
    property alias autoLogin: autoCheck.checked
    property string message: ""
    property bool loggingIn: false
    property int dots: 0
    property var logoClicks: []
    readonly property bool autoLoginPending: autoLoginTimer.running

    signal maintenanceRequested()
    signal closeRequested()

    color: "white"
    clip: true

    // Fill the fields from the saved record (seven strings).
    function fillFrom(record) {
        if (!record || record.length === 0)
            return
        nameField.text = record[0]
        rememberCheck.checked = record[2] === "1"
        autoCheck.checked = record[3] === "1"
        passwordField.text = rememberCheck.checked ? record[1] : ""
    }

    // Shown again: start the automatic login when both boxes are set.
    function prepare() {
        message = ""
        loggingIn = false
        if (rememberCheck.checked && autoCheck.checked)
            autoLoginTimer.restart()
    }

    function submit() {
        autoLoginTimer.stop()
        if (loggingIn)
            return
        if (nameField.text.trim().length === 0) {
            message = "请您输入用户名"
            return
        }
        if (passwordField.text.trim().length === 0) {
            message = "请您输入密码"
            return
        }
        message = ""
        loggingIn = true
        dots = 0
        accountMgr.login(nameField.text, passwordField.text)
        loggingIn = false
    }

    function logoClicked() {
        var now = Date.now()
        if (logoClicks.length > 0 && now - logoClicks[logoClicks.length - 1] > 1500)
            logoClicks = []
        logoClicks.push(now)
        if (logoClicks.length >= 5) {
            logoClicks = []
            maintenanceRequested()
        }
    }

    Timer {
        id: autoLoginTimer
        objectName: "autoLoginTimer"
        interval: 3000
        onTriggered: loginView.submit()
    }
    Timer {
        interval: 250
        repeat: true
        running: loginView.loggingIn
        onTriggered: loginView.dots = (loginView.dots + 1) % 4
    }

    // Brand side.
    Rectangle {
        id: brand
        width: parent.width * 0.45
        height: parent.height
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#2F80ED" }
            GradientStop { position: 1.0; color: "#56CCF2" }
        }
        Column {
            anchors.centerIn: parent
            spacing: 16
            KeLogo {
                objectName: "loginLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                MouseArea {
                    objectName: "loginLogoArea"
                    anchors.fill: parent
                    onClicked: loginView.logoClicked()
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "星桥在线"
                color: "white"
                font.pixelSize: 30
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "一对一在线辅导 · 学生端"
                color: "#E8F1FD"
                font.pixelSize: 14
            }
        }
    }

    Item {
        anchors.left: brand.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Text {
            objectName: "loginCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            text: "×"
            color: "#8A98AB"
            font.pixelSize: 16
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: loginView.closeRequested() }
        }

        Column {
            anchors.centerIn: parent
            width: parent.width * 0.72
            spacing: 14

            Text {
                text: "欢迎登录"
                color: "#1F2D3D"
                font.pixelSize: 24
                font.bold: true
            }
            KeInput {
                id: nameField
                objectName: "loginNameField"
                width: parent.width
                placeholder: "请输入手机号"
                onAccepted: passwordField.input.forceActiveFocus()
                onEdited: loginView.message = ""
            }
            KeInput {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                placeholder: "请输入密码"
                password: true
                onAccepted: loginView.submit()
                onEdited: loginView.message = ""
            }
            Item {
                width: parent.width
                height: 22
                KeCheck {
                    id: rememberCheck
                    objectName: "rememberCheck"
                    anchors.left: parent.left
                    text: "记住密码"
                    onToggled: if (!checked) autoCheck.checked = false
                }
                KeCheck {
                    id: autoCheck
                    objectName: "autoLoginCheck"
                    anchors.right: parent.right
                    text: "自动登录"
                    onToggled: {
                        if (!checked)
                            return
                        if (nameField.text.trim().length === 0)
                            loginView.message = "请您输入用户名"
                        else if (passwordField.text.trim().length === 0)
                            loginView.message = "请您输入密码"
                        else
                            rememberCheck.checked = true
                    }
                }
            }
            Text {
                objectName: "loginMessage"
                width: parent.width
                height: 18
                text: loginView.message
                color: "#EB5757"
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            KeButton {
                objectName: "loginButton"
                width: parent.width
                height: 44
                text: loginView.loggingIn ? "登录中" + ".".repeat(loginView.dots) : "登 录"
                onClicked: loginView.submit()
            }
            Item {
                width: parent.width
                height: 20
                Text {
                    anchors.left: parent.left
                    text: "立即注册"
                    color: "#2F80ED"
                    font.pixelSize: 13
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Qt.openUrlExternally(URL_SignUp) }
                }
                Text {
                    anchors.right: parent.right
                    text: "忘记密码"
                    color: "#8A98AB"
                    font.pixelSize: 13
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Qt.openUrlExternally(URL_ForgetPassword) }
                }
            }
        }
    }
}
