import QtQuick 2.15

// A picture of the cloud disk, fitted to the window.
Rectangle {
    id: view
    color: "#1f2a3d"
    property string fileName
    property alias source: picture.source

    function show(name, address) {
        fileName = name
        picture.source = address
        waitLimit.restart()
        visible = true
    }
    function hide() {
        visible = false
        picture.source = ""
    }

    MouseArea { anchors.fill: parent } // keeps the list below from taking clicks

    Image {
        id: picture
        objectName: "picture"
        anchors { fill: parent; topMargin: topBar.height }
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
    }

    // Shown while the picture loads, and at most 10 s.
    Timer { id: waitLimit; interval: 10000 }
    Spinner {
        objectName: "pictureLoading"
        anchors.centerIn: picture
        size: uy(48)
        visible: view.visible && picture.status === Image.Loading && waitLimit.running
    }

    TitleBar {
        id: topBar
        title: view.fileName
        onCloseClicked: view.hide()
    }
}
