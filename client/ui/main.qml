import QtQuick 2.15
import QtQuick.Window 2.15

// The client's one window. Its version, login and main states fill in as the
// account and lesson pieces arrive; until then it shows the start screen.
Window {
    id: mainWindow
    objectName: "mainWindow"

    readonly property real initialWidth: Screen.width * 0.8
    property string strStage: ""

    width: initialWidth
    height: initialWidth / 1.778
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: "学生端V" + appversion
    visible: true

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#2F80ED" }
            GradientStop { position: 1.0; color: "#56CCF2" }
        }

        MouseArea {
            // A frameless window moves by dragging its background.
            anchors.fill: parent
            property point pressedAt
            onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                mainWindow.x += mouse.x - pressedAt.x
                mainWindow.y += mouse.y - pressedAt.y
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 18

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/images/logo.png"
                width: 96; height: 96
                smooth: true
            }
            Text {
                objectName: "productName"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "星桥在线"
                color: "white"
                font.pixelSize: 34
                font.bold: true
            }
            Text {
                objectName: "versionText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "学生端 V" + appversion
                color: "#E8F1FD"
                font.pixelSize: 16
            }
            Rectangle {
                objectName: "stageBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: isStageEnvironment
                radius: height / 2
                color: "#F2994A"
                width: stageText.implicitWidth + 24
                height: stageText.implicitHeight + 8
                Text {
                    id: stageText
                    anchors.centerIn: parent
                    text: "测试环境"
                    color: "white"
                    font.pixelSize: 13
                }
            }
        }

        Text {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            text: "正在准备…"
            color: "#E8F1FD"
            font.pixelSize: 13
        }

        Rectangle {
            objectName: "closeButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            width: 28; height: 28; radius: 14
            color: closeArea.containsMouse ? "#33FFFFFF" : "transparent"
            Text { anchors.centerIn: parent; text: "✕"; color: "white"; font.pixelSize: 14 }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: Qt.quit()
            }
        }
    }
}
