// tst_clientstartup: a first copy that stays until it is killed.
import QtQuick 2.15

QtObject {
    property Timer failSafe: Timer { interval: 60000; running: true; onTriggered: Qt.exit(5) }
    Component.onCompleted: console.log("automation: ready")
}
