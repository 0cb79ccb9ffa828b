import QtQuick 2.15

// The animated loading picture.
Image {
    property real size: 48
    width: size; height: size
    sourceSize: Qt.size(96, 96)
    source: "qrc:/images/loading.png"
    RotationAnimator on rotation {
        from: 0; to: 360; duration: 1000
        loops: Animation.Infinite
        running: visible
    }
}
