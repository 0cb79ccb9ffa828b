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
import "questions"
import "js/roomrules.js" as Rules

// The classroom window as the client opens it: a courseware viewer. The
// student picks one of the lesson's plans in the title bar and sees its pages
// on the board or its columns and questions; plays the lesson's audio and
// video; and, for a finished lesson, lays the recorded board over the pages.
// The room is not entered here: the board connects only when told to.
Window {
    id: roomWindow
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "查看课件"
    visible: true
    color: "#F5F7FA"

    // Size units of the window's own parts.
    readonly property real widthRate: fullWidths * 0.8 / 966
    readonly property real heightRate: widthRate / 1.5337
    readonly property int windowedWidth: Math.floor(fullWidths * 0.7)
    readonly property int windowedHeight: Math.floor(windowedWidth * 655 / 966)

    width: windowedWidth
    height: windowedHeight
    x: Math.round((fullWidths - windowedWidth) / 2)
    y: Math.round((fullHeights - windowedHeight) / 2)

    property bool hasClicked: false
    property int isHomework: 2 // 1 practice, 2 old courseware, 3 correction, 4 browse
    property int columnType: 0
    property bool idShowClassTrail: false
    property bool fullScreenType: false
    property bool isSynLesson: false
    property var synchronizePlanId: 0
    property var synchronizeItemId: 0
    property bool isStartLesson: false
    property string planId: ""
    property string columnId: ""
    property string currentQuestionId: ""

    property string currentPlanName: ""
    property bool planListOpen: false
    property bool followRoom: false
    property bool answersAllowed: false
    property bool bottomBarClickable: false
    property bool liveRoom: false
    property string lessonType: "O"
    property bool plansFailed: false
    // Per question: plan, column, question, state (0 started, 1 picture saved).
    property var startedList: []
    property var currentQuestion: ({})
    property var currentColumn: ({})
    property alias trailBoard: trailBoard
    property alias mediaChannel: mediaChannel
    readonly property var questionHandler: questionViews.item ? questionViews.item.handler : null
    readonly property var compositeView: questionViews.item ? questionViews.item.composite : null
    readonly property var browseView: questionViews.item ? questionViews.item.browse : null
    // The question views, finished now if they are still being made.
    function needQuestionViews() {
        questionViews.asynchronous = false
    }
    property alias planModel: planModel
    property alias mediaModel: mediaModel
    // How long after the room says the student handed in the work is fetched.
    property int handInDelay: 5000

    readonly property var areas: Rules.windowAreas({ hasClicked: hasClicked, isHomework: isHomework,
        fullScreenType: fullScreenType, answersAllowed: answersAllowed, mediaCount: mediaModel.count,
        idShowClassTrail: idShowClassTrail, lessonIsFinished: lessonIsFinished, placeholderShown: false })

    // The board's size: the middle board in the window, the full one on the
    // whole screen.
    property real boardWidth: midWidth
    property real boardHeight: midHeight

    // The lists and the recorded board are asked for (each request waits
    // for its answer) once the window has shown its first frame.
    property bool loaded: false
    // The plans are listed and the recorded board replayed: a live
    // connection opened from now on takes the room's history on top of it.
    property bool contentLoaded: false
    onFrameSwapped: {
        if (loaded)
            return
        loaded = true
        Qt.callLater(videoPanel.load)
    }
    onClosing: trailBoard.disconnectSocket(false)

    // The window's colour as an item too: pictures grabbed from the window's
    // items (the raster renderer leaves the window colour out of them) show
    // the window as it is on screen.
    Rectangle {
        anchors.fill: parent
        color: roomWindow.color
    }

    // ---- parts that never show in this window ----

    // The video tool panel: present, never shown; it loads the lesson's
    // lists and is told the room's prompts.
    Item {
        id: videoPanel
        objectName: "videoPanel"
        visible: false
        property var prompts: []
        function load() {
            mediaLists.getCoursewareNameInfor()
            mediaLists.getVideoNameInfor()
            cloudClass.getLessonList()
            trailBoard.setAllTrails(cloudClass.getLessonWriteTrail(""))
            roomWindow.contentLoaded = true
        }
        function handlePrompt(prompt) {
            prompts = prompts.concat([prompt])
        }
    }

    // The video tiles: the teacher's and our own, each with its speaker's
    // level (0..8) along the bottom. Present but never shown in this window;
    // the live classroom shows them.
    Rectangle {
        id: videoColumn
        objectName: "videoColumn"
        visible: false
        z: 20
        x: roomWindow.width - width - 12
        y: titleBar.height + 12
        width: 240
        height: videoTiles.height + 16
        radius: 8
        color: "#ffffff"
        border.color: "#E1E7EF"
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
    }

    // The lesson's audio and video routes: built when the lesson starts in a
    // connected room, rebuilt when the room changes the route.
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
        onCreateRoomFail: tipBar.show("加入音视频通道失败，请退出重试")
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
    }

    // The shape menu: 1 circle, 2 line, 3 triangle, 4 square. Made but
    // hidden in this window, as the other tool widgets.
    Column {
        id: shapeMenu
        objectName: "shapeMenu"
        visible: false
        x: 8; y: titleBar.height + 16; z: 7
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

    // Room prompts arrive here; no dialog ever shows in this window, but the
    // state changes tied to the prompts run.
    Item {
        id: popupLayer
        objectName: "popupLayer"
        visible: false
        onVisibleChanged: if (visible) visible = false
        function handle(prompt) {
            var actions = Rules.promptActions(prompt)
            for (var i = 0; i < actions.length; ++i) {
                switch (actions[i]) {
                case "changeChannel":
                    // The room moved the lesson to another audio/video route.
                    if (mediaChannel.started)
                        Qt.callLater(function() { mediaChannel.changeChanncel() })
                    break
                case "synLesson":
                    roomWindow.isSynLesson = true
                    break
                case "selectAnnounced":
                    roomWindow.selectAnnouncedPlan()
                    break
                case "clearStarted":
                    roomWindow.isStartLesson = false
                    break
                case "videoPanel":
                    videoPanel.handlePrompt(prompt)
                    break
                case "hidePopups":
                    visible = false
                    break
                case "allowBottomBar":
                    roomWindow.bottomBarClickable = true
                    break
                case "startClass":
                    roomWindow.isStartLesson = true
                    trailBoard.startClassBegin()
                    break
                case "listenTip":
                    // The one room prompt a student here needs to see.
                    cloudTip.setNoPowerTip()
                    break
                }
            }
        }
    }

    KeCloudClassManagerAdapter {
        id: cloudClass
        onSigHandoutInfo: roomWindow.fillPlans(handoutInfo, false)
        onSigMiniHandoutInfo: roomWindow.fillPlans(handoutInfo, true)
        onSigCourseware: trailBoard.setCourseware(courseware)
        // The board keeps a page per question of each column.
        onSigSendHandoutInfo: trailBoard.lectureCommand(handoutInfo)
        onSigHandoutMenuInfo: {
            columnMenu.menuEntries = Rules.menuEntries(menuInfo)
        }
        onSigShowPage: exerciseBar.currentPage = currentPage
        onSigLearningTarget: {
            roomWindow.needQuestionViews()
            roomWindow.currentQuestion = target
            roomWindow.answersAllowed = false
            compositeView.visible = false
            browseView.visible = false
            roomWindow.isHomework = 1
            questionHandler.setCurrentBeShowedView({ questionType: 0, content: target.content || "",
                baseImage: target.baseImage, id: target.resourceId || target.id }, 0, false, 1)
        }
        onSigQuestionInfo: roomWindow.showQuestion(question, answerArray, photosArray, browseStatus)
        onSigGetQuestionFail: {
            exerciseBar.waitingForWork = false
            exerciseBar.startButtonVisible = true
            submittingNote.visible = false
        }
        onSigLoadLessonFail: roomWindow.plansFailed = true
    }

    // For the homework screens; the window itself asks it nothing.
    KeHomeWorkManagerAdapter {
        id: homeworkManager
    }

    NetworkAccessManagerInfor {
        id: mediaLists
        onSigVideoName: {
            var data = JSON.parse(contents).data || []
            for (var i = 0; i < data.length; ++i) {
                var kind = mediaLists.mediaKind(data[i].docName)
                if (kind === "2" || kind === "3")
                    mediaModel.append({ key: data[i].docName, values: kind, fileUrl: data[i].fileUrl })
            }
        }
    }

    ListModel { id: planModel; objectName: "planModel" }
    ListModel { id: mediaModel; objectName: "mediaModel" }

    // ---- plans ----

    function fillPlans(array, small) {
        planModel.clear()
        var lists = Rules.planEntries(array, small)
        if (lists.plans.length === 0 && lists.media.length === 0)
            return
        for (var i = 0; i < lists.plans.length; ++i)
            planModel.append(lists.plans[i])
        for (var k = 0; k < lists.media.length; ++k)
            mediaModel.append(lists.media[k])
        planList.currentIndex = 0
        if (Rules.intOf(synchronizePlanId) !== 0)
            selectAnnouncedPlan()
    }

    function selectAnnouncedPlan() {
        for (var i = 0; i < planModel.count; ++i) {
            if (String(planModel.get(i).value) === String(synchronizePlanId)) {
                if (String(planModel.get(i).value) !== planId)
                    pickPlan(i)
                else
                    columnMenu.updateSelected(synchronizePlanId, synchronizeItemId)
                return
            }
        }
    }

    // Plan list row i (the title bar's drop-down index i + 1).
    function pickPlan(i) {
        needQuestionViews()
        hasClicked = true
        if (i < 0 || i >= planModel.count)
            return
        var entry = planModel.get(i)
        planList.currentIndex = i
        if (entry.value === -1)
            return
        currentPlanName = entry.key
        planListOpen = false
        var action = Rules.planAction(entry.planType, isHomework)
        if (action.request === "")
            return
        planId = String(entry.value)
        columnId = ""
        clearQuestion()
        isHomework = action.mode
        if (action.request === "columns") {
            columnMenu.menuEntries = []
            cloudClass.getIdByColumnInfo(parseInt(cloudClass.lessonId) || 0, entry.value, 1, entry.key)
        } else {
            // The board may already be on this courseware: its page comes back.
            board.restorePage()
            cloudClass.getCoursewareList(entry.value)
        }
    }

    // ---- columns and questions ----

    function explain(itemId, lessonId, plan, questionId, itemType) {
        needQuestionViews()
        planId = plan
        columnId = itemId
        currentQuestionId = questionId
        columnType = itemType === 2 ? 1 : (itemType === 3 ? 2 : 0)
        currentColumn = columnMenu.selectedIndex >= 0 ? columnMenu.menuEntries[columnMenu.selectedIndex] : ({})
        exerciseBar.totalPage = Math.max(1, (currentColumn.questions || []).length)
        exerciseBar.currentPage = 1
        if (followRoom) {
            var page = trailBoard.getCursorPage(plan + "|" + itemId)
            exerciseBar.currentPage = Math.max(1, page)
        }
        // The board moves to the column's pages: a question's picture goes
        // onto its own page, never onto a courseware page.
        trailBoard.selectedMenuCommand(exerciseBar.currentPage, parseInt(plan) || 0, parseInt(itemId) || 0)
        var entries = currentColumn.questions || []
        var index = Math.min(exerciseBar.currentPage - 1, Math.max(0, entries.length - 1))
        var question = entries.length > 0 ? String(entries[index].questionId) : questionId
        cloudClass.findItemById(parseInt(lessonId) || 0, parseInt(plan) || 0, parseInt(itemId) || 0, question)
    }

    // The column's question on bar page index (zero-based).
    function showEntry(index) {
        var entries = currentColumn.questions || []
        if (entries.length === 0)
            return
        index = Math.max(0, Math.min(index, entries.length - 1))
        exerciseBar.currentPage = index + 1
        // The column's board pages: a blank one, then one per question.
        trailBoard.goPage(index + 1)
        cloudClass.filterQuestionInfo(planId, columnId, String(entries[index].questionId))
    }

    function showQuestion(question, answers, photos, browseStatus) {
        needQuestionViews()
        if (question.questionType === undefined)
            return
        currentQuestion = question
        currentQuestionId = String(question.id)
        analysisPanel.setQuestion(question, answers, question.childQuestionInfo || [])
        answersAllowed = answers.length > 0 || Rules.intOf(question.questionType) === Rules.Composite
        exerciseBar.startButtonVisible = Rules.startButtonShown(question, startedList, isStartLesson)
        var type = Rules.intOf(question.questionType)
        var route = Rules.questionRoute(question, browseStatus)
        board.clearPicture()
        isHomework = browseStatus ? 4 : 1
        compositeView.visible = false
        browseView.visible = false
        if (type === Rules.Composite) {
            questionHandler.displayerBlankPage()
            if (browseStatus)
                browseView.setQuestionInfo(question, photos)
            else
                compositeView.setQuestionInfo(question, route.mode)
            return
        }
        questionHandler.setCurrentBeShowedView(question, type, browseStatus, 0)
    }

    // A column's blank page (its first page, or one the teacher added): no
    // question shows and none is kept; the board shows the page itself.
    function showBlankPage() {
        needQuestionViews()
        clearQuestion()
        exerciseBar.startButtonVisible = false
        board.clearPicture()
        if (isHomework !== 2)
            isHomework = 3
    }

    // No question shown or kept, and no answer analysis: the views hidden
    // and emptied.
    function clearQuestion() {
        currentQuestion = ({})
        currentQuestionId = ""
        answersAllowed = false
        analysisPanel.visible = false
        questionHandler.displayerBlankPage()
        compositeView.visible = false
        browseView.visible = false
    }

    // What a question view reports: its own view, a captured picture to
    // upload, or a picture to show on the board.
    function onPicture(filePath, status, imgWidth, imgHeight) {
        var action = Rules.pictureAction(status)
        if (action === "view") {
            if (isHomework === 3)
                isHomework = 1
            return
        }
        if (action === "board") {
            isHomework = 3
            board.showPicture(filePath)
            return
        }
        if (action === "upload") {
            isHomework = 3
            questionHandler.displayerBlankPage()
            board.showPicture((filePath.charAt(0) === "/" ? "file://" : "file:///") + filePath)
            exerciseBar.waitingForWork = false
            submittingNote.visible = false
            cloudClass.getErrorReasons(parseInt(cloudClass.lessonId) || 0, parseInt(planId) || 0)
            var question = currentQuestion
            var plan = planId, column = columnId
            // The upload waits for its answer: the picture is on the board first.
            Qt.callLater(function() { uploadQuestionPicture(question, plan, column, filePath, imgWidth, imgHeight) })
        }
    }

    function uploadQuestionPicture(question, plan, column, filePath, imgWidth, imgHeight) {
        var name = filePath.substring(filePath.lastIndexOf("/") + 1)
        var url = uploader.uploadQuestionImgOSS(plan, column, String(question.orderNumber || 0), name, filePath)
        if (url === "" || url === "str_Null") {
            trailBoard.commitAnserFail(String(question.id), plan, column)
            return
        }
        // Saved as the question's picture (the request waits for its answer),
        // then marked done: whoever sees it done finds the picture stored.
        cloudClass.saveBaseImage(parseInt(cloudClass.lessonId) || 0, parseInt(plan) || 0, parseInt(column) || 0,
                                 String(question.id), "", url, imgWidth, imgHeight)
        var list = startedList.slice()
        var found = false
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].questionId) === String(question.id)) {
                list[i] = { planId: list[i].planId, columnId: list[i].columnId, questionId: list[i].questionId, state: 1 }
                found = true
            }
        }
        if (!found)
            list.push({ planId: plan, columnId: column, questionId: String(question.id), state: 1 })
        startedList = list
        if (String(currentQuestion.id) === String(question.id))
            exerciseBar.startButtonVisible = false
        trailBoard.autoConvertImage(String(exerciseBar.currentPage - 1), plan, column, url, String(question.id),
                                    String(imgWidth), String(imgHeight))
    }

    function startExercise() {
        var list = startedList.slice()
        list.push({ planId: planId, columnId: columnId, questionId: currentQuestionId, state: 0 })
        startedList = list
        trailBoard.startExercise(currentQuestionId, planId, columnId)
        exerciseBar.exercising = true
        if (cloudClass.getIsOneQuestion())
            tipExercise.visible = true
    }

    function stopExercise() {
        exerciseBar.exercising = false
        exerciseBar.waitingForWork = true
        trailBoard.stopQuestion(currentQuestionId)
    }

    // The room says the student has handed in: the work is fetched a moment
    // later, for the question the room named (the page may change meanwhile).
    function handedIn(questionId, plan, column) {
        detailTimer.questionId = questionId ? String(questionId) : currentQuestionId
        detailTimer.planId = plan ? String(plan) : planId
        detailTimer.columnId = column ? String(column) : columnId
        submittingNote.visible = true
        detailTimer.restart()
    }
    Timer {
        id: detailTimer
        property string questionId: ""
        property string planId: ""
        property string columnId: ""
        interval: roomWindow.handInDelay
        onTriggered: cloudClass.findQuestionDetailById(parseInt(cloudClass.lessonId) || 0, parseInt(planId) || 0,
                                                       parseInt(columnId) || 0, questionId)
    }

    // ---- full screen and closing ----

    function setFullScrreen(on) {
        var boardWasShown = board.visible
        board.visible = false
        roomWindow.visible = false
        fullScreenType = on
        if (on) {
            boardWidth = fullWidth * 0.89
            boardHeight = fullHeight * 0.89
            roomWindow.x = 0
            roomWindow.y = 0
            roomWindow.width = fullWidths
            roomWindow.height = Screen.desktopAvailableHeight - 1
        } else {
            boardWidth = midWidth
            boardHeight = midHeight
            roomWindow.width = windowedWidth
            roomWindow.height = windowedHeight
            roomWindow.x = Math.round((fullWidths - windowedWidth) / 2)
            roomWindow.y = Math.round((fullHeights - windowedHeight) / 2)
        }
        roomWindow.visible = true
        board.visible = Qt.binding(function() { return roomWindow.areas.board })
        if (boardWasShown)
            trailBoard.goPage(Math.max(0, exerciseBar.currentPage - 1))
        board.resetBackground()
    }

    // The close button: the room hears that the players stopped, the board
    // leaves, the program ends.
    function exitStep() {
        if (audioWindow.item && audioWindow.item.visible)
            trailBoard.setVideoStream("audio", "stop", "0", audioWindow.item.fileUrl)
        if (videoWindow.item && videoWindow.item.visible)
            trailBoard.setVideoStream("video", "stop", "0", videoWindow.item.fileUrl)
        trailBoard.disconnectSocket()
        Qt.quit()
    }

    // ---- the title bar ----

    Rectangle {
        id: titleBar
        objectName: "titleBar"
        width: parent.width
        height: Math.round(55 * heightRate)
        color: "#ffffff"
        z: 20

        MouseArea {
            anchors.fill: parent
            property point pressAt
            onPressed: pressAt = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                if (roomWindow.fullScreenType)
                    return
                roomWindow.x += mouse.x - pressAt.x
                roomWindow.y += mouse.y - pressAt.y
            }
            onDoubleClicked: if (roomWindow.fullScreenType) roomWindow.setFullScrreen(false)
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E1E7EF" }

        Image {
            id: logo
            x: 14; anchors.verticalCenter: parent.verticalCenter
            width: parent.height * 0.62; height: width
            source: "images/room/logo.png"; sourceSize.width: 64; sourceSize.height: 64; asynchronous: true
            smooth: true
        }
        Text {
            id: windowTitle
            anchors { left: logo.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
            text: "查看课件"; font.pixelSize: 16; font.bold: true; color: "#1F2D3D"
        }
        // The current plan and the arrow that opens the plan list.
        Rectangle {
            id: planPicker
            objectName: "planPicker"
            anchors { left: windowTitle.right; leftMargin: 24; verticalCenter: parent.verticalCenter }
            width: Math.max(200, planName.width + 56); height: Math.round(parent.height * 0.64); radius: height / 2
            color: roomWindow.planListOpen ? "#EEF5FE" : "#F5F7FA"
            border.color: roomWindow.planListOpen ? "#2F80ED" : "#E1E7EF"
            visible: planModel.count > 0
            Text {
                id: planName
                objectName: "planName"
                x: 16; anchors.verticalCenter: parent.verticalCenter
                text: roomWindow.currentPlanName !== "" ? roomWindow.currentPlanName : "请选择讲义"
                textFormat: Text.PlainText
                font.pixelSize: 14; color: roomWindow.currentPlanName !== "" ? "#1F2D3D" : "#8A98AB"
            }
            Image {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                width: 16; height: 16; sourceSize.width: 32; sourceSize.height: 32; asynchronous: true
                source: "images/room/arrow_down.svg"
                rotation: roomWindow.planListOpen ? 180 : 0
            }
            MouseArea {
                objectName: "planArrow"
                anchors.fill: parent
                onClicked: { roomWindow.planListOpen = !roomWindow.planListOpen; mediaPopup.visible = false }
            }
        }
        Row {
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 2
            Repeater {
                model: [{ name: "minimizeButton", icon: "win_min" }, { name: "maximizeButton", icon: "win_max" },
                    { name: "closeButton", icon: "win_close" }]
                Rectangle {
                    objectName: modelData.name
                    width: 40; height: 32; radius: 4
                    color: hover.containsMouse ? (modelData.name === "closeButton" ? "#FDECEC" : "#F5F7FA") : "transparent"
                    Image { anchors.centerIn: parent; width: 20; height: 20; sourceSize.width: 40; sourceSize.height: 40; asynchronous: true
                        source: "images/room/" + modelData.icon + ".svg" }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (modelData.name === "minimizeButton")
                                roomWindow.showMinimized()
                            else if (modelData.name === "maximizeButton")
                                roomWindow.setFullScrreen(!roomWindow.fullScreenType)
                            else
                                roomWindow.exitStep()
                        }
                    }
                }
            }
        }
    }

    // A click on the background closes the lists.
    MouseArea {
        anchors.fill: parent
        z: -1
        onClicked: { mediaPopup.visible = false; roomWindow.planListOpen = false }
    }

    // ---- the column menu, the board and the question area ----

    CloudRoomMeun {
        id: columnMenu
        objectName: "columnMenu"
        anchors { top: titleBar.bottom; left: parent.left; right: parent.right }
        height: Math.round(46 * heightRate)
        visible: roomWindow.areas.columnMenu
        onSigExplainMode: roomWindow.explain(itemId, lessonId, planId, questionId, itemType)
        onSigLoadingSuccess: {
            var announced = String(roomWindow.synchronizePlanId) === roomWindow.planId
            updateSelected(announced ? roomWindow.synchronizePlanId : 0, announced ? roomWindow.synchronizeItemId : 0)
        }
    }

    Item {
        id: stage
        objectName: "stage"
        anchors { top: columnMenu.visible ? columnMenu.bottom : titleBar.bottom; left: parent.left; right: parent.right
                  bottom: barRow.top }

        Text {
            objectName: "stageHint"
            anchors.centerIn: parent
            text: Rules.stageHint(planModel.count, roomWindow.plansFailed, roomWindow.hasClicked)
            color: roomWindow.plansFailed ? "#EB5757" : "#8A98AB"; font.pixelSize: 18
        }
    }

    Rectangle {
        id: board
        objectName: "board"
        x: Math.round((roomWindow.width - width) / 2)
        y: stage.y + Math.max(0, Math.round((stage.height - height) / 2))
        width: roomWindow.boardWidth
        height: roomWindow.boardHeight
        color: "#ffffff"
        border.color: "#E1E7EF"
        visible: roomWindow.areas.board

        // A long picture is shown one board at a time: the window at the
        // current offset (in board heights) comes from the viewport.
        property real longOffset: 0
        property real longHeight: 0
        property bool longShown: false
        readonly property real maxOffset: Math.max(0, longHeight / midHeight - 1)

        // The page shows a long picture (a scroll of another page's picture,
        // which the room may ask for, does not bring it back).
        property bool longPage: false
        // The page's own picture, for when a question's picture covered it.
        property string pageSource: ""
        property bool pageLong: false
        function restorePage() {
            if (pageSource === "")
                return
            if (pageLong) {
                showLong(pageSource)
                return
            }
            longPage = false
            longShown = false
            background.source = pageSource
        }
        function showLong(url) {
            longPage = true
            longOffset = 0
            trailBoard.getOffsetImage(url, 0)
        }

        function scrollLong(offset) {
            longOffset = Math.max(0, Math.min(maxOffset, offset))
            trailBoard.getOffSetImage(0, longOffset, 1)
        }

        // A question's picture: a web picture through the long image
        // viewport, a local capture as it is.
        function showPicture(url) {
            if (/^https?:\/\//.test(url)) {
                showLong(url)
                return
            }
            longPage = false
            longShown = false
            background.source = url
        }
        function clearPicture() {
            longPage = false
            longShown = false
            background.source = ""
        }
        // After a resize the picture is taken again at the new size.
        function resetBackground() {
            var source = background.source
            background.source = ""
            background.source = source
        }

        // The page's background picture, under the strokes. A window of a
        // long picture is as wide as the board and starts at its top; one
        // shorter than the board is not stretched to fill it.
        Image {
            id: background
            objectName: "background"
            anchors.fill: parent
            anchors.margins: 1
            fillMode: Image.PreserveAspectFit
            verticalAlignment: board.longShown ? Image.AlignTop : Image.AlignVCenter
            asynchronous: !board.longShown
            cache: false
            // A peer names the picture: never decoded larger than it is shown.
            sourceSize.width: Math.max(1, Math.ceil(width))
            sourceSize.height: Math.max(1, Math.ceil(height))
        }

        // The recorded board of the lesson: laid over the pages when the
        // student asks for it (and while a live room draws); never takes input.
        TrailBoard {
            id: trailBoard
            objectName: "trailBoard"
            anchors.fill: parent
            visible: roomWindow.areas.overlay || roomWindow.liveRoom
            enabled: false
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
                board.pageSource = urls
                board.pageLong = isLongImg && questionId !== "-1" && questionId !== "-2"
                if (board.pageLong)
                    board.showLong(urls)
                else
                    background.source = urls
            }
            onSigChangeCurrentPage: {
                if (roomWindow.isHomework === 2) {
                    exerciseBar.currentPage = currentPage + 1
                } else if (roomWindow.columnId !== "" && currentPage > 0 && currentPage <= exerciseBar.totalPage) {
                    // A question column's board pages are a blank one, then
                    // one per question: the bar follows the room's page too.
                    exerciseBar.currentPage = currentPage
                }
            }
            onSigChangeTotalPage: if (roomWindow.isHomework === 2) exerciseBar.totalPage = Math.max(1, totalPage)
            onSigNetworkOnline: roomWindow.liveRoom = online
            onSigPromptInterface: popupLayer.handle(interfaces)
            onSigSynColumn: {
                roomWindow.synchronizePlanId = planId
                roomWindow.synchronizeItemId = columnId
                roomWindow.followRoom = true
                if (planId === roomWindow.planId)
                    columnMenu.updateSelected(planId, columnId)
                else
                    roomWindow.selectAnnouncedPlan()
            }
            onSigPlanChange: {
                roomWindow.synchronizePlanId = planId
                roomWindow.synchronizeItemId = itemId
                roomWindow.selectAnnouncedPlan()
            }
            onSigCurrentQuestionId: {
                if (questionId === "")
                    roomWindow.showBlankPage()
                else
                    cloudClass.filterQuestionInfo(planId, columnId, questionId)
            }
            onSigAnalysisQuestionAnswer: roomWindow.handedIn(questionId, planId, columnId)
            onSigIsOpenAnswer: {
                analysisPanel.visible = isOpenStatus
                if (isOpenStatus)
                    analysisPanel.updateCheckQuestion(questionId, childQuestionId)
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
    }

    // The question area lies where the board is.
    Item {
        id: questionArea
        objectName: "questionArea"
        x: board.x; y: board.y; width: board.width; height: board.height
        visible: roomWindow.areas.questionArea

        // Made once the window shows; whoever needs them first waits for them.
        Loader {
            id: questionViews
            anchors.fill: parent
            asynchronous: true
            sourceComponent: Item {
                property alias handler: handlerView
                property alias composite: compositeItem
                property alias browse: browseItem
                ShowQuestionHandlerView {
                    id: handlerView
                    objectName: "questionHandler"
                    anchors.fill: parent
                    captureFolder: shots.folder
                    onSigShowCorrectPage: roomWindow.onPicture(filePath, status, imgWidth, imgHeight)
                }
                CloudCompositeTopicView {
                    id: compositeItem
                    objectName: "compositeView"
                    anchors.fill: parent
                    onSigPage: {
                        if (status === "next")
                            exerciseBar.next()
                        else
                            exerciseBar.previous()
                    }
                }
                CloudTopicBrowsView {
                    id: browseItem
                    objectName: "browseView"
                    anchors.fill: parent
                }
            }
        }
        Rectangle {
            id: submittingNote
            objectName: "submittingNote"
            visible: false
            anchors.centerIn: parent
            width: submittingText.width + 48; height: 44; radius: 22; color: "#cc1F2D3D"
            Text { id: submittingText; anchors.centerIn: parent; text: "学生正在提交练习，请稍候..."; color: "#ffffff"; font.pixelSize: 15 }
        }
    }

    KnowledgesView {
        id: analysisPanel
        objectName: "analysisPanel"
        visible: false
        z: 8
        x: board.x + board.width - width - 10
        y: board.y + 10
        width: Math.min(300, board.width * 0.36)
        height: board.height - 20
        onSigOpenAnserParsing: trailBoard.openAnswerAnalysis(roomWindow.planId, roomWindow.columnId, questionId,
                                                             childQuestionId)
        onCloseRequested: {
            visible = false
            trailBoard.closeAnswerAnalysis(roomWindow.planId, roomWindow.columnId, roomWindow.currentQuestionId)
        }
    }

    // ---- the bars under the board ----

    Item {
        id: barRow
        objectName: "barRow"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Math.max(52, Math.round(64 * heightRate))

        CloudExercisePageView {
            id: exerciseBar
            objectName: "exerciseBar"
            anchors.centerIn: parent
            visible: roomWindow.areas.exerciseBar
            onSigPage: {
                if (roomWindow.isHomework === 2)
                    trailBoard.goPage(pages)
                else
                    roomWindow.showEntry(pages)
            }
            onSigJumpPage: {
                if (roomWindow.isHomework === 2)
                    trailBoard.goPage(pages)
                else
                    roomWindow.showEntry(pages)
            }
            onSigTipPage: tipBar.show(Rules.pageTipText(message))
            onSigStartExercise: {
                if (status === "start")
                    roomWindow.startExercise()
                else
                    tipStop.visible = true
            }
        }

        // The bottom bar: of it only the answer-analysis button shows here.
        Row {
            id: bottomBar
            objectName: "bottomBar"
            visible: roomWindow.areas.bottomBar
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            Rectangle {
                objectName: "analysisButton"
                visible: roomWindow.areas.analysisButton
                width: 112; height: 34; radius: 17; color: "#2F80ED"
                Row {
                    anchors.centerIn: parent; spacing: 6
                    Image { width: 18; height: 18; sourceSize.width: 36; sourceSize.height: 36; asynchronous: true; source: "images/room/analysis.svg"
                        anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "答案解析"; color: "#ffffff"; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        analysisPanel.visible = !analysisPanel.visible
                        if (analysisPanel.visible)
                            trailBoard.openAnswerAnalysis(roomWindow.planId, roomWindow.columnId,
                                                          roomWindow.currentQuestionId, "")
                        else
                            trailBoard.closeAnswerAnalysis(roomWindow.planId, roomWindow.columnId,
                                                           roomWindow.currentQuestionId)
                    }
                }
            }
        }

        Row {
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 10
            Rectangle {
                objectName: "overlayToggle"
                visible: roomWindow.areas.overlayToggle
                width: overlayRow.width + 20; height: 34; radius: 17
                color: roomWindow.idShowClassTrail ? "#EEF5FE" : "#ffffff"; border.color: "#E1E7EF"
                Row {
                    id: overlayRow
                    anchors.centerIn: parent; spacing: 6
                    Image { width: 20; height: 20; sourceSize.width: 40; sourceSize.height: 40; asynchronous: true
                        anchors.verticalCenter: parent.verticalCenter
                        source: roomWindow.idShowClassTrail ? "images/room/btn_show.svg" : "images/room/btn_hide.svg" }
                    Text { text: "课堂板书"; font.pixelSize: 14; color: "#1F2D3D"; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { anchors.fill: parent; onClicked: roomWindow.idShowClassTrail = !roomWindow.idShowClassTrail }
            }
            Rectangle {
                objectName: "mediaButton"
                visible: roomWindow.areas.mediaButton
                width: 34; height: 34; radius: 17
                color: mediaPopup.visible ? "#EEF5FE" : "#ffffff"; border.color: "#E1E7EF"
                Image { anchors.centerIn: parent; width: 20; height: 20; sourceSize.width: 40; sourceSize.height: 40; asynchronous: true
                    source: "images/room/media.svg" }
                MouseArea { anchors.fill: parent; onClicked: { mediaPopup.visible = !mediaPopup.visible; roomWindow.planListOpen = false } }
            }
            Rectangle {
                objectName: "fullScreenButton"
                visible: roomWindow.areas.fullScreenButton
                width: 34; height: 34; radius: 17; color: "#ffffff"; border.color: "#E1E7EF"
                Image { anchors.centerIn: parent; width: 20; height: 20; sourceSize.width: 40; sourceSize.height: 40; asynchronous: true
                    source: roomWindow.fullScreenType ? "images/room/fullscreen_exit.svg" : "images/room/fullscreen.svg" }
                MouseArea { anchors.fill: parent; onClicked: roomWindow.setFullScrreen(!roomWindow.fullScreenType) }
            }
        }
    }

    // ---- lists ----

    Rectangle {
        id: planPopup
        objectName: "planList"
        visible: roomWindow.planListOpen
        z: 30
        x: planPicker.x
        y: titleBar.height + 4
        width: 300
        height: Math.min(planList.contentHeight + 12, roomWindow.height * 0.6)
        radius: 8; color: "#ffffff"; border.color: "#E1E7EF"
        ListView {
            id: planList
            anchors { fill: parent; margins: 6 }
            clip: true
            model: planModel
            delegate: Rectangle {
                objectName: "plan" + index
                width: planList.width; height: 48; radius: 6
                color: index === planList.currentIndex && value !== -1 ? "#EEF5FE" : (planHover.containsMouse ? "#F5F7FA" : "#ffffff")
                Column {
                    x: 12; anchors.verticalCenter: parent.verticalCenter; spacing: 2
                    Text { text: key; textFormat: Text.PlainText; font.pixelSize: 14
                        color: value === -1 ? "#8A98AB" : "#1F2D3D" }
                    Text { visible: value !== -1 && (planDesc !== "" || createName !== ""); textFormat: Text.PlainText
                        text: planDesc + (createName !== "" ? "  ·  " + createName : ""); font.pixelSize: 12; color: "#8A98AB" }
                }
                MouseArea { id: planHover; anchors.fill: parent; hoverEnabled: true; onClicked: roomWindow.pickPlan(index) }
            }
        }
    }

    Rectangle {
        id: mediaPopup
        objectName: "mediaList"
        visible: false
        z: 30
        width: 280
        height: Math.min(mediaListView.contentHeight + 12, roomWindow.height * 0.5)
        x: roomWindow.width - width - 16
        y: barRow.y - height - 6
        radius: 8; color: "#ffffff"; border.color: "#E1E7EF"
        ListView {
            id: mediaListView
            anchors { fill: parent; margins: 6 }
            clip: true
            model: mediaModel
            delegate: Rectangle {
                objectName: "media" + index
                width: mediaListView.width; height: 38; radius: 6
                color: mediaHover.containsMouse ? "#F5F7FA" : "#ffffff"
                Image { x: 10; anchors.verticalCenter: parent.verticalCenter; width: 18; height: 18
                    sourceSize.width: 36; sourceSize.height: 36; asynchronous: true
                    source: values === "3" ? "images/room/video.svg" : "images/room/audio.svg" }
                Text { x: 36; anchors.verticalCenter: parent.verticalCenter; width: parent.width - 46
                    elide: Text.ElideRight; text: key; textFormat: Text.PlainText; font.pixelSize: 14; color: "#1F2D3D" }
                MouseArea {
                    id: mediaHover
                    anchors.fill: parent; hoverEnabled: true
                    onClicked: { mediaPopup.visible = false; roomWindow.openMedia(values, key, fileUrl, 0) }
                }
            }
        }
    }

    // ---- tips and dialogs ----

    // Over the board: only the page tips are shown to the student.
    Rectangle {
        id: tipBar
        objectName: "tipBar"
        property alias text: tipText.text
        signal tipShown(string text)
        function show(text) {
            if (!Rules.tipShown(text))
                return
            tipText.text = text
            tipShown(text)
            tipTimer.interval = Rules.tipDuration(text)
            visible = true
            tipTimer.restart()
        }
        visible: false
        z: 25
        anchors.horizontalCenter: board.horizontalCenter
        y: board.y + 16
        width: tipText.width + 48; height: 40; radius: 20; color: "#b31F2D3D"
        Text { id: tipText; anchors.centerIn: parent; color: "#ffffff"; font.pixelSize: 15; textFormat: Text.PlainText }
        Timer { id: tipTimer; interval: 3000; onTriggered: tipBar.visible = false }
    }

    CloudTipView { id: cloudTip; objectName: "cloudTip"; z: 25; anchors.centerIn: board }
    TipExerciseView { id: tipExercise; objectName: "tipExercise"; z: 26; anchors.centerIn: parent }
    TipStopPracticeView {
        id: tipStop
        objectName: "tipStop"
        z: 26
        anchors.centerIn: parent
        onSigStopExercise: if (status) roomWindow.stopExercise()
    }

    // ---- media ----

    // The playback windows, made when first used: the media framework
    // (and its module) loads then, not with the window.
    function openMedia(kind, name, url, startTime) {
        if (kind !== "2" && kind !== "3")
            return
        var open = kind === "2" ? audioWindow : videoWindow
        var other = kind === "2" ? videoWindow : audioWindow
        if (other.item && other.item.visible)
            other.item.close()
        if (!open.item)
            open.setSource("MediaWindow.qml", { kind: kind === "2" ? "audio" : "video" })
        open.item.openFile(name, url, startTime)
    }

    Loader {
        id: audioWindow
        objectName: "audioWindow"
        x: board.x + 20; y: board.y + 20; width: 360; height: 110; z: 15
        onLoaded: item.announce.connect(trailBoard.setVideoStream)
    }
    Loader {
        id: videoWindow
        objectName: "videoWindow"
        x: board.x + 20; y: board.y + 20; width: 480; height: 340; z: 15
        onLoaded: item.announce.connect(trailBoard.setVideoStream)
    }
    KeMediaPlaybackList { id: mediaWindowList }

    // ---- the classroom's tools, kept hidden in this window ----

    Item {
        id: toolBar
        objectName: "toolBar"
        visible: false
        Column {
            Repeater {
                model: [{ name: "screenshotButton", label: "截图" }, { name: "emoticonButton", label: "表情" },
                    { name: "workOrderButton", label: "反馈" }]
                Item {
                    objectName: modelData.name
                    width: 44; height: 44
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
        x: board.x; y: board.y; width: board.width; height: board.height; z: 16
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

    // Emoticons: the panel sends the chosen face to the room; ours and the
    // room's show over the board for a moment.
    function toggleEmoticons() {
        emoticonPanel.visible = !emoticonPanel.visible
        if (emoticonPanel.visible)
            emoticonPanel.load()
    }
    EmoticonPanel {
        id: emoticonPanel
        objectName: "emoticonPanel"
        visible: false
        x: board.x + 8; y: board.y + 16; z: 17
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
        width: 120; height: 120; z: 16
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        Timer { id: roomFaceTimer; interval: 3000; onTriggered: roomFace.visible = false }
    }

    WorkOrderForm {
        id: workOrderForm
        objectName: "workOrderForm"
        anchors.centerIn: parent
        z: 17
    }
}
