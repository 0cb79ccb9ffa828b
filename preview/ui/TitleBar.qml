import QtQuick 2.15

// The top bar of a view: the file name and a close button.
Rectangle {
    id: bar
    property alias title: titleText.text
    signal closeClicked()
    anchors { left: parent.left; right: parent.right; top: parent.top }
    height: uy(50)
    color: "#2f6fed"
    Text {
        id: titleText
        objectName: "viewTitle"
        anchors { left: parent.left; leftMargin: ux(20); right: closeButton.left; rightMargin: ux(12)
                  verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: uy(17)
    }
    CloseButton {
        id: closeButton
        objectName: "viewCloseButton"
        anchors { right: parent.right; rightMargin: ux(10); verticalCenter: parent.verticalCenter }
        size: uy(30)
        onClicked: bar.closeClicked()
    }
}
