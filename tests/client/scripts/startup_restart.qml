// tst_clientstartup: the first run asks for a restart; the fresh copy records
// itself and quits (%1: the settings file counting the runs).
import QtQuick 2.15
import Qt.labs.settings 1.1

QtObject {
    property Settings store: Settings { fileName: "%1"; property int runs: 0 }
    Component.onCompleted: {
        store.runs = store.runs + 1
        console.log("automation run " + store.runs)
        Qt.exit(store.runs === 1 ? 773 : 0)
    }
}
