import QtQuick 2.15
import "components"

// The version screen: a newer client is available (or required).
Rectangle {
    id: updateView
    objectName: "updateView"

    property int status: 0          // 0: the update may be skipped
    property bool downloading: false
    property real received: 0
    property real total: 0          // unknown while not positive
    property string failure: ""

    signal updateNow()
    signal skip()
    signal closeRequested()     // the close mark: quitting is possible here too

    color: "white"

    Text {
        objectName: "updateCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        text: "×"
        color: "#8A98AB"
        font.pixelSize: 16
        MouseArea { objectName: "updateCloseArea"; anchors.fill: parent; anchors.margins: -6; onClicked: updateView.closeRequested() }
    }

    function showProgress(min, max) {
        total = max
        received = min
        failure = ""
        downloading = true
    }
    function showFailure(message) {
        downloading = false
        failure = message
    }

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.78
        spacing: 18

        KeLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72; height: 72
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "软件有新版本！"
            color: "#1F2D3D"
            font.pixelSize: 22
            font.bold: true
        }

        // Download progress; an unknown total shows a moving bar instead of a number.
        Column {
            width: parent.width
            spacing: 6
            visible: updateView.downloading
            Rectangle {
                id: track
                width: parent.width
                height: 8
                radius: 4
                color: "#E6ECF3"
                clip: true
                Rectangle {
                    objectName: "progressBar"
                    height: parent.height
                    radius: 4
                    color: "#2F80ED"
                    width: updateView.total > 0 ? track.width * Math.min(1, updateView.received / updateView.total) : track.width * 0.3
                    property real sweep: 0
                    x: updateView.total > 0 ? 0 : sweep
                    NumberAnimation on sweep {
                        running: updateView.downloading && updateView.total <= 0
                        loops: Animation.Infinite
                        from: -track.width * 0.3
                        to: track.width
                        duration: 1200
                    }
                }
            }
            Text {
                objectName: "progressText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: updateView.total > 0 ? "正在下载 " + Math.floor(100 * Math.min(1, updateView.received / updateView.total)) + "%"
                                           : "正在下载…"
                color: "#5A6B80"
                font.pixelSize: 13
            }
        }
        Text {
            objectName: "updateFailure"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: updateView.failure.length > 0
            text: updateView.failure
            color: "#EB5757"
            font.pixelSize: 13
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            KeButton {
                objectName: "skipUpdateButton"
                width: 128
                primary: false
                text: "暂不更新"
                enabled: updateView.status === 0 && !updateView.downloading
                onClicked: updateView.skip()
            }
            KeButton {
                objectName: "updateNowButton"
                width: 128
                text: "立即更新"
                enabled: !updateView.downloading
                onClicked: updateView.updateNow()
            }
        }
    }
}
