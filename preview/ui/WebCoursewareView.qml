import QtQuick 2.15
import QtWebEngine 1.10
import QtWebChannel 1.0
import "js/Files.js" as Files

// Web courseware and converted documents. The page talks to the program
// through the web channel object "keloNative".
Rectangle {
    id: view
    objectName: "webView"
    color: "white"
    property string fileName
    property string address
    property int pageIndex: 0
    property int pageCount: 0
    property bool pageLoaded: false
    property alias web: webView
    // Animation and thumbnail notifications of the page, newest last.
    property var notifications: []

    function show(name, url) {
        fileName = name
        address = url
        pageIndex = 0
        pageCount = 0
        pageLoaded = false
        notifications = []
        webView.url = url
        visible = true
    }
    function hide() {
        visible = false
        webView.url = "about:blank"
    }

    MouseArea { anchors.fill: parent }

    QtObject {
        id: keloNative
        WebChannel.id: "keloNative"

        function webLoadFinshed() {
            view.pageLoaded = true
            // The page takes the lesson plan's information; the preview has none.
            webView.runJavaScript("window.keloNative.appSetPlanInfo(" + JSON.stringify([]) + ")")
        }
        function animationNotification(step) { view.notifications = view.notifications.concat(["step " + step]) }
        function animationNotificationType(step, type) {
            view.notifications = view.notifications.concat(["step " + step + " " + type])
        }
        function sigPageNotification(index) { view.notifications = view.notifications.concat(["page " + index]) }
        function webUpdatePlanPageIndex(pageInfo) {
            var info = typeof pageInfo === "string" ? JSON.parse(pageInfo) : pageInfo
            view.pageIndex = Number(info.subPageIndex)
            view.pageCount = Number(info.subPageCount)
        }
    }

    WebChannel { id: channel; registeredObjects: [keloNative] }

    WebEngineView {
        id: webView
        objectName: "webEngineView"
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        webChannel: channel
        // The channel's client script, in every page before the page's own.
        userScripts: [
            WebEngineScript {
                name: "qwebchannel"
                sourceUrl: "qrc:///qtwebchannel/qwebchannel.js"
                injectionPoint: WebEngineScript.DocumentCreation
                worldId: WebEngineScript.MainWorld
            }
        ]
        Component.onCompleted: profile.clearHttpCache()
        onFeaturePermissionRequested: grantFeaturePermission(securityOrigin, feature,
                                                             Files.grantsPermission(securityOrigin, view.address))
        onNewViewRequested: webView.url = request.requestedUrl
        onContextMenuRequested: request.accepted = true
    }

    Rectangle {
        objectName: "loadProgress"
        anchors { left: parent.left; top: topBar.bottom }
        height: 5
        width: parent.width * webView.loadProgress / 100
        color: "#2fbf71"
        visible: webView.loading
    }

    Rectangle {
        objectName: "pageCounter"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: uy(16) }
        visible: Files.showsPageCounter(view.address)
        width: counterText.width + ux(28); height: uy(32)
        radius: height / 2
        color: "#aa1f2a3d"
        Text {
            id: counterText
            objectName: "pageCounterText"
            anchors.centerIn: parent
            text: view.pageIndex + "/" + view.pageCount
            color: "white"
            font.pixelSize: uy(15)
        }
    }

    TitleBar {
        id: topBar
        title: view.fileName
        onCloseClicked: view.hide()
    }
}
