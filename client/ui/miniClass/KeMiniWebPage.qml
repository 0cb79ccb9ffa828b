import QtQuick 2.15
import QtWebEngine 1.10
import "MiniRules.js" as Mini

// One embedded web page of the small-class screens. Made on first use: the
// web engine is not loaded before a page is needed.
WebEngineView {
    id: web
    // The address the platform handed out; only its origin may use the camera and microphone.
    property string platformAddress: ""
    signal fullScreenWanted(bool on)

    onFeaturePermissionRequested: grantFeaturePermission(securityOrigin, feature,
                                                         Mini.mayUseDevices(securityOrigin, web.platformAddress))
    onFullScreenRequested: {
        request.accept()
        web.fullScreenWanted(request.toggleOn)
    }
    onNewViewRequested: Qt.openUrlExternally(request.requestedUrl)
    onContextMenuRequested: request.accepted = true
}
