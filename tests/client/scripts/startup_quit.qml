// tst_clientstartup: starts and quits at once.
import QtQuick 2.15

QtObject {
    Component.onCompleted: Qt.exit(0)
}
