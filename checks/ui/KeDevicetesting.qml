import QtQuick 2.15
import QtQuick.Controls 2.15
import Kedevicetesting 1.1

// The device test: voice, camera and network, over a dimmed backdrop.
Item {
    id: screen
    objectName: "deviceTestScreen"
    anchors.fill: parent
    visible: false

    // The main window: connection state (3 = Wi-Fi), grades and the router test.
    property var appWindow: null
    property real unit: Math.max(1, Math.min(width / 700, height / 560))
    property int currentTab: 0
    property int litCells: 0
    property bool voiceAsking: false   // after the 10 s: "heard it?"
    property int ticks: 0
    property string previewSource: ""
    property bool noCamera: false
    property bool cameraAsking: false
    property bool cameraTesting: false
    property bool netTesting: false
    property bool netShown: false
    property int netDelay: 0
    readonly property bool onWifi: appWindow !== null && appWindow.interNetStatus === 3

    signal routerTestRequested()

    function open() {
        visible = true
        currentTab = 0
        voiceAsking = false
        ticks = 0
        device.startOrStopVideoTest(false)
        playerBox.model = device.getUserDeviceList(2)
        recorderBox.model = device.getUserDeviceList(3)
    }
    function close() {
        visible = false
        voiceTimer.stop()
        device.releaseDevice()
    }
    function selectAudioDevices() {
        if (playerBox.currentIndex >= 0) device.setPlayerDevice(playerBox.currentText)
        if (recorderBox.currentIndex >= 0) device.setRecorderDevice(recorderBox.currentText)
    }
    function stopVoice() {
        voiceTimer.stop()
        device.startOrStopAudioTest(false)
        voiceAsking = false
        ticks = 0
    }
    function showTab(index) {
        if (currentTab === 0 && index !== 0) stopVoice()
        if (currentTab === 1 && index !== 1) { device.startOrStopVideoTest(false); cameraTesting = false; cameraAsking = false }
        if (currentTab === 2 && index !== 2) { device.startOrStopNetTest(false); netTesting = false }
        currentTab = index
        if (index === 1) cameraBox.model = device.getUserDeviceList(1)
    }
    // The main window's router figures are in (Wi-Fi).
    function checkInterNetSuccess() {
        netShown = true
        netTesting = false
    }
    function gaugeText(grade) {
        return grade === 3 ? "当前网络状态很好" : grade === 2 ? "当前网络状态一般"
             : grade === 1 ? "当前网络状态较差" : "当前无网络，请检查网络连接是否正常"
    }

    Kedevicetesting {
        id: device
        onSpeakerVolume: {
            // Before the 10 s only the own voice counts, afterwards only the echo.
            if ((!screen.voiceAsking && speakerId === 0) || (screen.voiceAsking && speakerId !== 0))
                screen.litCells = Math.round(volume / 255 * 28)
        }
        onImageChange: screen.previewSource = "file:///" + fileName
        onCarmerReady: { screen.cameraTesting = false; screen.cameraAsking = true }
        onNoCarmerDevices: { screen.noCamera = true; screen.cameraTesting = false }
        onNetQuailty: {
            device.startOrStopNetTest(false)
            screen.netTesting = false
            var grade = device.internetGrade(quality)
            if (screen.appWindow !== null) {
                screen.appWindow.interNetGrade = grade
                screen.netDelay = screen.appWindow.interNetValue
            }
            if (!screen.onWifi) screen.netShown = true
        }
    }

    Timer {
        id: voiceTimer
        interval: 1000
        repeat: true
        onTriggered: {
            screen.ticks += 1
            if (screen.ticks >= 10) {
                stop()
                // From here the meter shows the voice played back.
                screen.litCells = 0
                screen.voiceAsking = true
            }
        }
    }

    Rectangle { anchors.fill: parent; color: "#80000000"; MouseArea { anchors.fill: parent } }

    Rectangle {
        id: panel
        objectName: "deviceTestPanel"
        width: 550 * screen.unit
        height: 550 / 1.30 * screen.unit
        anchors.centerIn: parent
        radius: 8 * screen.unit
        color: "white"

        Text {
            x: 20 * screen.unit; y: 14 * screen.unit
            text: "设备检测"; font.pixelSize: 17 * screen.unit; font.bold: true; color: "#1F2D3D"
        }
        Text {
            objectName: "closeMark"
            anchors.right: parent.right; anchors.rightMargin: 16 * screen.unit; y: 8 * screen.unit
            text: "×"; font.pixelSize: 24 * screen.unit; color: "#8A98AB"
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: screen.close() }
        }

        Row {
            id: tabs
            y: 48 * screen.unit
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0
            Repeater {
                model: ["语音检测", "摄像头检测", "网络检测"]
                Rectangle {
                    objectName: "tab" + index
                    width: 150 * screen.unit; height: 34 * screen.unit
                    color: screen.currentTab === index ? "#3E8EF7" : "#EEF3F9"
                    Text {
                        anchors.centerIn: parent; text: modelData
                        font.pixelSize: 14 * screen.unit
                        color: screen.currentTab === index ? "white" : "#5A6B80"
                    }
                    MouseArea { anchors.fill: parent; onClicked: screen.showTab(index) }
                }
            }
        }

        // ------------------------------------------------------------ voice
        Item {
            id: voiceTab
            visible: screen.currentTab === 0
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom; margins: 20 * screen.unit }
            Column {
                width: parent.width
                spacing: 12 * screen.unit
                Row {
                    spacing: 10 * screen.unit
                    ComboBox {
                        id: playerBox; objectName: "playerBox"
                        width: 220 * screen.unit; height: 30 * screen.unit
                        displayText: currentIndex < 0 ? "选择播放设备" : currentText
                    }
                    ComboBox {
                        id: recorderBox; objectName: "recorderBox"
                        width: 220 * screen.unit; height: 30 * screen.unit
                        displayText: currentIndex < 0 ? "选择录音设备" : currentText
                    }
                }
                Row {
                    objectName: "volumeBar"
                    spacing: 3 * screen.unit
                    Repeater {
                        model: 28
                        Rectangle {
                            width: 11 * screen.unit; height: 18 * screen.unit; radius: 2
                            color: index < screen.litCells ? "#35C46A" : "#DDE3EA"
                        }
                    }
                }
                Text {
                    objectName: "voiceHint"
                    width: parent.width; wrapMode: Text.WordWrap
                    text: screen.voiceAsking ? "请确认是否能听到说话" : "请点击开始检测，并对准麦克风大声说话，系统在10秒后播放您的声音"
                    font.pixelSize: 13 * screen.unit; color: "#5A6B80"
                }
                Row {
                    spacing: 12 * screen.unit
                    Button {
                        objectName: "voiceStart"
                        visible: !screen.voiceAsking
                        enabled: !voiceTimer.running
                        text: "开始测试（" + (10 - screen.ticks) + "s）"
                        onClicked: {
                            screen.selectAudioDevices()
                            device.startOrStopAudioTest(true)
                            screen.ticks = 0
                            voiceTimer.start()
                        }
                    }
                    Button {
                        objectName: "voiceHeard"
                        visible: screen.voiceAsking
                        text: "听到了，下一步"
                        onClicked: {
                            screen.selectAudioDevices()
                            screen.stopVoice()
                            screen.litCells = 0
                            screen.showTab(1)
                        }
                    }
                    Button {
                        objectName: "voiceRetry"
                        visible: screen.voiceAsking
                        text: "听不到，重新检测"
                        onClicked: screen.stopVoice()
                    }
                }
                Column {
                    spacing: 4 * screen.unit
                    Repeater {
                        model: ["1、检测时尽量靠近麦克风说话，点击右侧按钮可进行设备切换；", "2、如果上课需要使用耳机，在检测时请插入耳机；", "3、能听到自己的说话声音表示语音功能正常。"]
                        Text { text: modelData; font.pixelSize: 12 * screen.unit; color: "#8A98AB" }
                    }
                }
            }
        }

        // ------------------------------------------------------------ camera
        Item {
            id: cameraTab
            visible: screen.currentTab === 1
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom; margins: 20 * screen.unit }
            Row {
                spacing: 16 * screen.unit
                Rectangle {
                    width: 230 * screen.unit; height: 138 * screen.unit
                    color: "#26323F"
                    Image {
                        objectName: "preview"
                        anchors.fill: parent
                        visible: screen.previewSource !== "" && !screen.noCamera
                        source: screen.previewSource
                        cache: false
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: screen.previewSource === "" || screen.noCamera
                        text: screen.noCamera ? "未检测到摄像头" : "📷"
                        color: "#AEB9C6"; font.pixelSize: (screen.noCamera ? 14 : 30) * screen.unit
                    }
                }
                Column {
                    spacing: 10 * screen.unit
                    ComboBox {
                        id: cameraBox; objectName: "cameraBox"
                        width: 220 * screen.unit; height: 30 * screen.unit
                        displayText: currentIndex < 0 ? "选择摄像设备" : currentText
                    }
                    Text {
                        objectName: "cameraHint"
                        width: 220 * screen.unit; wrapMode: Text.WordWrap
                        text: screen.cameraAsking ? "请确认视频画面是否正常" : "请点击开始测试按钮，查看视频画面是否正常"
                        font.pixelSize: 13 * screen.unit; color: "#5A6B80"
                    }
                    Button {
                        objectName: "cameraStart"
                        visible: !screen.cameraAsking && !screen.noCamera
                        text: screen.cameraTesting ? "设备检测中..." : "开始测试"
                        onClicked: {
                            if (cameraBox.currentIndex >= 0) device.setCarmerDevice(cameraBox.currentText)
                            screen.cameraTesting = true
                            device.startOrStopVideoTest(true)
                        }
                    }
                    Row {
                        spacing: 10 * screen.unit
                        visible: screen.cameraAsking
                        Button {
                            objectName: "cameraSeen"; text: "看到了，下一步"
                            onClicked: { device.startOrStopVideoTest(false); screen.cameraAsking = false; screen.showTab(2) }
                        }
                        Button {
                            objectName: "cameraRetry"; text: "看不到，重新检测"
                            onClicked: { device.startOrStopVideoTest(false); screen.cameraAsking = false }
                        }
                    }
                }
            }
            Column {
                anchors.bottom: parent.bottom
                spacing: 4 * screen.unit
                Repeater {
                    model: ["如果您看不到自己的视频:", "1、请确认系统是否禁用了摄像头，点击右侧按钮可进行设备切换；", "2、请确认摄像头是否插入正确的插孔；"]
                    Text { text: modelData; font.pixelSize: 12 * screen.unit; color: "#8A98AB" }
                }
            }
        }

        // ------------------------------------------------------------ network
        Item {
            id: netTab
            visible: screen.currentTab === 2
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom; margins: 20 * screen.unit }
            Column {
                width: parent.width
                spacing: 12 * screen.unit
                Row {
                    spacing: 8 * screen.unit
                    Text { text: "网络状况："; font.pixelSize: 14 * screen.unit; color: "#1F2D3D" }
                    Text {
                        visible: !screen.netShown
                        text: "请点击开始测试按钮，测试网络是否正常"; font.pixelSize: 13 * screen.unit; color: "#5A6B80"
                    }
                }
                Button {
                    objectName: "netStart"
                    visible: !screen.netShown
                    enabled: !(screen.onWifi && screen.netTesting)
                    text: screen.netTesting ? "测试中.." : "开始测试"
                    onClicked: {
                        screen.netTesting = true
                        if (screen.onWifi) screen.routerTestRequested()
                        else device.startOrStopNetTest(true)
                    }
                }
                Column {
                    objectName: "netResult"
                    visible: screen.netShown
                    spacing: 10 * screen.unit
                    readonly property int grade: screen.appWindow !== null ? screen.appWindow.interNetGrade : 0
                    Text {
                        text: "当前网络：" + (screen.onWifi ? "WIFI" : "有线宽带")
                        font.pixelSize: 14 * screen.unit; color: "#1F2D3D"
                    }
                    Row {
                        spacing: 12 * screen.unit
                        Text { text: "互联网延迟"; font.pixelSize: 13 * screen.unit; color: "#5A6B80" }
                        Text {
                            text: (screen.appWindow !== null ? screen.appWindow.interNetValue : screen.netDelay) + "ms"
                            font.pixelSize: 13 * screen.unit; color: "#1F2D3D"
                        }
                        Text { objectName: "internetGauge"; text: screen.gaugeText(parent.parent.grade); font.pixelSize: 13 * screen.unit; color: "#3E8EF7" }
                    }
                    Row {
                        visible: screen.onWifi && parent.grade > 0
                        spacing: 12 * screen.unit
                        Text { text: "路由器延迟"; font.pixelSize: 13 * screen.unit; color: "#5A6B80" }
                        Text { text: (screen.appWindow !== null ? screen.appWindow.routingPing : 0) + "ms"; font.pixelSize: 13 * screen.unit }
                        Text { text: screen.gaugeText(screen.appWindow !== null ? screen.appWindow.routingGrade : 0); font.pixelSize: 13 * screen.unit; color: "#3E8EF7" }
                    }
                    Row {
                        visible: screen.onWifi && parent.grade > 0
                        spacing: 12 * screen.unit
                        readonly property int devices: screen.appWindow !== null ? screen.appWindow.wifiDevice : 0
                        Text { text: "共享wifi设备"; font.pixelSize: 13 * screen.unit; color: "#5A6B80" }
                        Text { text: parent.devices + "台"; font.pixelSize: 13 * screen.unit }
                        Text {
                            text: parent.devices <= 3 ? "当前设备数量合适" : "当前设备连接较多，为保证上课质量建议关闭其它联网设备"
                            font.pixelSize: 13 * screen.unit; color: parent.devices <= 3 ? "#3E8EF7" : "#EB5757"
                        }
                    }
                }
                Button {
                    objectName: "netDone"
                    text: "完成测试"
                    onClicked: screen.close()
                }
            }
        }
    }
}
