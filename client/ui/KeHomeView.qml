import QtQuick 2.15
import "components"

// The main view after login: the top bar with the user and the settings menu.
// The lesson pages fill the page area.
Rectangle {
    id: home
    objectName: "homeView"

    property string nameText: ""
    property string headPicture: ""
    signal changePasswordRequested()
    signal logoutRequested()
    signal closeRequested()

    radius: 12
    color: "#F5F7FA"
    clip: true

    Rectangle {
        id: topBar
        width: parent.width
        height: 60
        color: "white"
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Image { source: "qrc:/images/logo.png"; width: 32; height: 32 }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "星桥在线"; font.pixelSize: 18; font.bold: true; color: "#1F2D3D" }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 18
            Text {
                objectName: "userNameText"
                anchors.verticalCenter: parent.verticalCenter
                text: home.nameText
                color: "#1F2D3D"
                font.pixelSize: 14
            }
            Text {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "设置 ▾"
                color: "#5A6B80"
                font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: menu.visible = !menu.visible }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "✕"
                color: "#8A98AB"
                font.pixelSize: 16
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: home.closeRequested() }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "你好，" + home.nameText
            font.pixelSize: 24
            color: "#1F2D3D"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "课程表正在准备中"
            font.pixelSize: 14
            color: "#8A98AB"
        }
    }

    Rectangle {
        id: menu
        objectName: "settingsMenu"
        visible: false
        anchors.top: topBar.bottom
        anchors.right: parent.right
        anchors.rightMargin: 40
        width: 128
        height: menuColumn.height + 12
        radius: 6
        color: "white"
        border.color: "#E1E7EF"
        Column {
            id: menuColumn
            y: 6
            width: parent.width
            Repeater {
                model: ["修改密码", "退出登录"]
                Rectangle {
                    width: menuColumn.width
                    height: 36
                    color: itemArea.containsMouse ? "#EEF5FE" : "transparent"
                    Text { anchors.centerIn: parent; text: modelData; font.pixelSize: 14; color: "#1F2D3D" }
                    MouseArea {
                        id: itemArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.visible = false
                            if (index === 0)
                                home.changePasswordRequested()
                            else
                                home.logoutRequested()
                        }
                    }
                }
            }
        }
    }
}
