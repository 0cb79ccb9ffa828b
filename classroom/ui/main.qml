import QtQuick 2.12
import QtQuick.Window 2.12
import TrailBoard 1.0
import KeCloudClassManagerAdapter 1.0
import KeHomeWorkManagerAdapter 1.0
import NetworkAccessManagerInfor 1.0
import LoadInforMation 1.0
import ScreenshotSaveImage 1.0
import KeMediaPlaybackList 1.0
import MxResLoader 1.0
import ExternalCallChanncel 1.0
import VideoRender 1.0

// The classroom window's first document. The board, the tool columns and the
// video column take the places the start-up computed for them.
Window {
    id: roomWindow
    visible: true
    width: fullWidths
    height: fullHeights
    color: "#f3f3f3"
    title: "roomview"

    property alias trailBoard: trailBoard
    property alias mediaChannel: mediaChannel

    // The lesson's recorded board is replayed first (start-up fetched it
    // already), then the room is entered live.
    Component.onCompleted: {
        mediaLists.getVideoNameInfor()
        cloudClass.getLessonList()
        trailBoard.setAllTrails(cloudClass.getLessonWriteTrail(""))
        trailBoard.setChangeOldIpToNew()
    }
    onClosing: trailBoard.disconnectSocket(false)

    KeCloudClassManagerAdapter {
        id: cloudClass
    }

    // For the homework screens; the window itself asks it nothing.
    KeHomeWorkManagerAdapter {
        id: homeworkManager
    }

    Rectangle {
        id: leftColumn
        x: 0
        y: 0
        width: leftWidth
        height: leftHeight
        color: "#ffffff"

        Rectangle {
            x: leftWidthX
            y: leftWidthY
            width: leftMidWidth
            height: leftMidHeight
            radius: 6
            color: "#eef2f7"

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                spacing: 12
                Repeater {
                    model: [{ name: "screenshotButton", label: "截图" }, { name: "emoticonButton", label: "表情" },
                        { name: "workOrderButton", label: "反馈" }]
                    Rectangle {
                        objectName: modelData.name
                        width: 44; height: 44; radius: 6
                        color: "#ffffff"; border.color: "#d8dde6"
                        Text { anchors.centerIn: parent; text: modelData.label; font.pixelSize: 13; color: "#3a4a5c" }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (modelData.name === "screenshotButton")
                                    roomWindow.takeScreenshot()
                                else if (modelData.name === "emoticonButton")
                                    roomWindow.toggleEmoticons()
                                else
                                    workOrderForm.visible = true
                            }
                        }
                    }
                }
            }
        }
    }

    // The shape menu: 1 circle, 2 line, 3 triangle, 4 square. Made but
    // hidden in this window, as the other tool widgets.
    Column {
        id: shapeMenu
        objectName: "shapeMenu"
        visible: false
        x: leftWidth + 8; y: leftWidthY + 16; z: 7
        spacing: 4
        function choose(code) {
            if (code === 1)
                trailBoard.openEllipsePanel()
            else
                trailBoard.openPolygonPanel(code)
        }
        Repeater {
            model: [{ code: 1, label: "圆" }, { code: 2, label: "直线" }, { code: 3, label: "三角形" },
                { code: 4, label: "正方形" }]
            Rectangle {
                width: 64; height: 28; radius: 4
                color: "#ffffff"; border.color: "#d8dde6"
                Text { anchors.centerIn: parent; text: modelData.label; font.pixelSize: 13; color: "#3a4a5c" }
                MouseArea { anchors.fill: parent; onClicked: shapeMenu.choose(modelData.code) }
            }
        }
    }

    Rectangle {
        id: board
        x: midWidthX
        y: midHeightY
        width: midWidth / 0.82
        height: midHeight / 0.82
        color: "#ffffff"
        border.color: "#d8dde6"

        // A long picture is shown one board at a time: the window at the
        // current offset (in board heights) comes from the viewport.
        property real longOffset: 0
        property real longHeight: 0
        property bool longShown: false
        readonly property real maxOffset: Math.max(0, longHeight / midHeight - 1)

        // The page shows a long picture (a scroll of another page's picture,
        // which the room may ask for, does not bring it back).
        property bool longPage: false
        function showLong(url) {
            longPage = true
            longOffset = 0
            trailBoard.getOffsetImage(url, 0)
        }

        function scrollLong(offset) {
            longOffset = Math.max(0, Math.min(maxOffset, offset))
            trailBoard.getOffSetImage(0, longOffset, 1)
        }

        // The page's background picture, under the strokes. A window of a
        // long picture is as wide as the board and starts at its top; one
        // shorter than the board is not stretched to fill it.
        Image {
            id: background
            objectName: "background"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            verticalAlignment: board.longShown ? Image.AlignTop : Image.AlignVCenter
            asynchronous: !board.longShown
            cache: false
            // A peer names the picture: never decoded larger than it is shown.
            sourceSize.width: Math.max(1, Math.ceil(width))
            sourceSize.height: Math.max(1, Math.ceil(height))
        }

        TrailBoard {
            id: trailBoard
            objectName: "trailBoard"
            anchors.fill: parent
            onSigVideoAudioUrl: {
                // The room opens the window of its kind at the command's time.
                if (controlType === "stop")
                    return
                roomWindow.openMedia(avType === "video" ? "3" : "2", mediaWindowList.fileNameOf(avUrl), avUrl,
                    parseInt(startTime) || 0)
            }
            onSigSendUrl: {
                // The screenshot files are done with once the board moves on.
                shots.deleteTempImage()
                board.longShown = false
                board.longPage = false
                board.longOffset = 0
                board.longHeight = 0
                // A picture page (a picture sent to the board, "-2", or to a
                // lesson-plan column, "-1") is one board high: only question
                // pictures are long.
                if (isLongImg && questionId !== "-1" && questionId !== "-2")
                    board.showLong(urls)
                else
                    background.source = urls
            }
        }

        // Shapes are placed on a panel laid over the board: the board asks
        // for one (openPolygonPanel, openEllipsePanel), the panel is made
        // from its document's text and dropped on confirm or cancel.
        Item {
            id: shapeOverlay
            objectName: "shapeOverlay"
            anchors.fill: parent
            visible: false
            z: 2
            property var panel: null

            function openEllipse() {
                return show(panelFrames.ellipsePanelFrame, "qrc:/EllipsePanelWidget.qml", 1)
            }
            function openPolygon(points) {
                return show(panelFrames.polygonPanelFrame, "qrc:/PolygonPanelWidget.qml", points)
            }
            function show(text, name, code) {
                // One panel at a time.
                if (panel || text === "")
                    return false
                panel = Qt.createQmlObject(text, shapeOverlay, name)
                panel.anchors.fill = shapeOverlay
                visible = true
                panel.start(code)
                panel.confirmed.connect(function(command) {
                    trailBoard.drawLocalGraphic(command, trailBoard.height, background.y)
                    shapeOverlay.close()
                })
                panel.cancelled.connect(close)
                return true
            }
            function close() {
                if (panel)
                    panel.destroy()
                panel = null
                visible = false
            }

            // Nothing reaches the board under an open panel.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
        }
        MxResLoader { id: panelFrames }

        Connections {
            target: getOffSetImage
            function onReShowOffsetImage(width, height) {
                if (!board.longPage)
                    return
                board.longShown = width > 0
                // A new name each time, so the page does not take the last
                // window from its image cache.
                background.source = "image://offsetImage/" + Math.random()
            }
            function onSigCurrentImageHeight(imageHeight) {
                board.longHeight = imageHeight
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            enabled: board.longShown
            onWheel: board.scrollLong(board.longOffset - wheel.angleDelta.y / 120 * 0.25)
        }

        // The scroll bar of a picture taller than the board.
        Rectangle {
            objectName: "longScrollBar"
            visible: board.longShown && board.longHeight > midHeight
            anchors.right: parent.right
            anchors.rightMargin: 3
            width: 6
            radius: 3
            color: "#9aa3b2"
            opacity: 0.8
            height: Math.max(24, parent.height * midHeight / Math.max(board.longHeight, 1))
            y: board.maxOffset > 0 ? (parent.height - height) * board.longOffset / board.maxOffset : 0
        }

        Text {
            anchors.centerIn: parent
            text: lessonIsFinished ? "课程已结束" : ""
            color: "#9aa3b2"
            font.pixelSize: 18
        }
    }

    Rectangle {
        id: videoColumn
        x: rightWidthX
        y: rightWidthY
        width: rightWidth
        height: rightHeight
        color: "#ffffff"

        // The video tiles: the teacher's and our own, each with its
        // speaker's level (0..8) along the bottom.
        Column {
            id: videoTiles
            objectName: "videoTiles"
            x: 8; y: 8
            width: parent.width - 16
            spacing: 6
            Repeater {
                model: [{ name: "teacherVideo", uid: mediaChannel.teacherId, label: "老师" },
                    { name: "ownVideo", uid: "0", label: "我" }]
                Rectangle {
                    width: videoTiles.width
                    height: Math.round(width * 3 / 4)
                    color: "#20242c"
                    clip: true
                    VideoRender {
                        objectName: modelData.name
                        anchors.fill: parent
                        imageId: modelData.uid
                    }
                    Text {
                        x: 6; y: parent.height - 20
                        text: modelData.label
                        color: "#ffffff"; font.pixelSize: 12
                        style: Text.Outline; styleColor: "#80000000"
                    }
                    Row {
                        objectName: modelData.name + "Level"
                        property int level: mediaChannel.levels[modelData.uid] || 0
                        anchors.right: parent.right; anchors.rightMargin: 6
                        y: parent.height - 16
                        spacing: 2
                        Repeater {
                            model: 8
                            Rectangle {
                                width: 4; height: 4 + index
                                anchors.bottom: parent.bottom
                                color: index < parent.level ? "#99cc33" : "#60ffffff"
                            }
                        }
                    }
                }
            }
        }
        Text {
            x: 12; y: videoTiles.y + videoTiles.height + 10
            text: "音视频"
            font.pixelSize: 15; color: "#3a4a5c"
        }
        // The lesson's audio and video: the label is the file's name, the
        // kind comes from its ending.
        ListView {
            id: mediaList
            objectName: "mediaList"
            x: 8; y: videoTiles.y + videoTiles.height + 38
            width: parent.width - 16
            height: parent.height - y - 8
            clip: true
            model: ListModel { id: mediaModel }
            delegate: Rectangle {
                width: mediaList.width; height: 34
                color: mouse.containsMouse ? "#f3f6fb" : "#ffffff"
                Text {
                    x: 8; anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16; elide: Text.ElideRight
                    text: (kind === "2" ? "♪ " : kind === "3" ? "▶ " : "") + label
                    textFormat: Text.PlainText
                    font.pixelSize: 13; color: "#222222"
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent; hoverEnabled: true
                    onClicked: roomWindow.openMedia(kind, label, address, 0)
                }
            }
        }
    }

    // The lesson's audio and video routes: built when the lesson starts,
    // rebuilt when the room changes the route.
    ExternalCallChanncel {
        id: mediaChannel
        objectName: "mediaChannel"
        property bool started: false
        property var levels: ({})
        property bool microphoneOn: true
        property bool cameraOn: true
        onSigAudioVolumeIndication: {
            var next = levels
            next[String(uid)] = totalVolume
            levels = next
        }
        onSigAisleFinished: {
            closeAudio(microphoneOn ? "1" : "0")
            closeVideo(cameraOn ? "1" : "0")
        }
        onCreateRoomFail: prompt.show("加入音视频通道失败，请退出重试")
    }
    Connections {
        target: trailBoard
        function onSigStartClassTimeData(times) {
            if (mediaChannel.started || lessonIsFinished)
                return
            mediaChannel.started = true
            // Out of the room handler's call: building the route waits for answers.
            Qt.callLater(function() { mediaChannel.initVideoChancel() })
        }
        function onSigPromptInterface(interfaces) {
            if (mediaChannel.started && (interfaces === "61" || interfaces === "changedWay"))
                Qt.callLater(function() { mediaChannel.changeChanncel() })
        }
    }

    NetworkAccessManagerInfor {
        id: mediaLists
        onSigVideoName: {
            var data = JSON.parse(contents).data
            mediaModel.clear()
            for (var i = 0; i < data.length; ++i)
                mediaModel.append({ label: data[i].docName, address: data[i].fileUrl,
                                    kind: mediaLists.mediaKind(data[i].docName) })
        }
    }

    // The playback windows, made when first used (the media framework loads then).
    function openMedia(kind, name, url, startTime) {
        if (kind !== "2" && kind !== "3")
            return
        var open = kind === "2" ? audioWindow : videoWindow
        var other = kind === "2" ? videoWindow : audioWindow
        if (other.item && other.item.visible)
            other.item.close()
        open.active = true
        open.item.openFile(name, url, startTime)
    }

    Loader {
        id: audioWindow
        objectName: "audioWindow"
        active: false
        x: midWidthX + 20; y: midHeightY + 20; width: 360; height: 110; z: 5
        sourceComponent: MediaWindow {
            kind: "audio"
            onAnnounce: trailBoard.setVideoStream(types, staues, times, address)
        }
    }
    Loader {
        id: videoWindow
        objectName: "videoWindow"
        active: false
        x: midWidthX + 20; y: midHeightY + 20; width: 480; height: 340; z: 5
        sourceComponent: MediaWindow {
            kind: "video"
            onAnnounce: trailBoard.setVideoStream(types, staues, times, address)
        }
    }
    KeMediaPlaybackList { id: mediaWindowList }

    // Board screenshots: grab the board, let the student pick the part to
    // send, upload it, and the board shows it to the room.
    property bool screenshotBusy: false
    function takeScreenshot() {
        if (screenshotBusy)
            return
        screenshotBusy = true
        shots.grabImage(board)
    }

    ScreenshotSaveImage {
        id: shots
        onSigSendScreenshotName: {
            cropView.source = (paths.charAt(0) === "/" ? "file://" : "file:///") + paths
            cropView.visible = true
        }
    }

    LoadInforMation {
        id: uploader
        onSigUploadFileIamge: if (!arrys) prompt.show("图片上传失败")
        onSigSendUrlHttp: {
            roomWindow.screenshotBusy = false
            if (urls !== "")
                trailBoard.upLoadSendUrlHttp(urls)
        }
    }

    Rectangle {
        id: cropView
        objectName: "cropView"
        property alias source: shot.source
        visible: false
        x: board.x; y: board.y; width: board.width; height: board.height; z: 6
        color: "#cc20242c"

        function upload() {
            cropArea.grabToImage(function(result) {
                result.saveToFile(shots.tempGrabPicture)
                cropView.visible = false
                uploader.uploadFileIamge(shots.tempGrabPicture)
            })
        }

        Image { id: shot; anchors.fill: parent; fillMode: Image.Stretch; cache: false; opacity: 0.5 }
        // The part to send: dragged to its place.
        Item {
            id: cropArea
            objectName: "cropArea"
            x: parent.width * 0.2; y: parent.height * 0.2
            width: parent.width * 0.6; height: parent.height * 0.6
            clip: true
            Image { x: -cropArea.x; y: -cropArea.y; width: cropView.width; height: cropView.height; source: shot.source; cache: false }
            MouseArea { anchors.fill: parent; drag.target: cropArea; drag.minimumX: 0; drag.minimumY: 0
                drag.maximumX: cropView.width - cropArea.width; drag.maximumY: cropView.height - cropArea.height }
        }
        // The frame of the part, outside it so it is not sent.
        Rectangle {
            x: cropArea.x - 2; y: cropArea.y - 2; width: cropArea.width + 4; height: cropArea.height + 4
            color: "transparent"; border.color: "#ff7a2f"; border.width: 2
        }
        Row {
            anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 12; spacing: 10
            Rectangle {
                width: 80; height: 30; radius: 4; color: "#ff7a2f"
                Text { anchors.centerIn: parent; text: "发送"; color: "#ffffff"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: cropView.upload() }
            }
            Rectangle {
                width: 80; height: 30; radius: 4; color: "#ffffff"
                Text { anchors.centerIn: parent; text: "取消"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: { cropView.visible = false; roomWindow.screenshotBusy = false } }
            }
        }
    }

    // Emoticons: the panel beside the tool column sends the chosen face to
    // the room; ours and the room's show over the board
    // for a moment.
    function toggleEmoticons() {
        emoticonPanel.visible = !emoticonPanel.visible
        if (emoticonPanel.visible)
            emoticonPanel.load()
    }
    EmoticonPanel {
        id: emoticonPanel
        objectName: "emoticonPanel"
        visible: false
        x: leftWidth + 8; y: leftWidthY + 16; z: 7
        localUrl: function(url) { return trailBoard.justImageIsExisting(url) }
        onChosen: {
            visible = false
            trailBoard.setInterfaceUrls(url)
            roomWindow.showFace(url)
        }
    }
    function showFace(url) {
        roomFace.source = trailBoard.justImageIsExisting(url)
        roomFace.visible = true
        roomFaceTimer.restart()
    }
    Connections {
        target: trailBoard
        function onSigSendHttpUrl(urls) { roomWindow.showFace(urls) }
    }
    Image {
        id: roomFace
        objectName: "roomFace"
        visible: false
        anchors.centerIn: board
        width: 120; height: 120; z: 6
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        Timer { id: roomFaceTimer; interval: 3000; onTriggered: roomFace.visible = false }
    }

    WorkOrderForm {
        id: workOrderForm
        objectName: "workOrderForm"
        anchors.centerIn: parent
        z: 7
    }

    Rectangle {
        id: prompt
        function show(text) { promptText.text = text; visible = true; promptTimer.restart() }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40; z: 8; width: promptText.width + 32; height: 36; radius: 18; color: "#cc20242c"
        Text { id: promptText; anchors.centerIn: parent; color: "#ffffff"; font.pixelSize: 14; textFormat: Text.PlainText }
        Timer { id: promptTimer; interval: 3000; onTriggered: prompt.visible = false }
    }
}
