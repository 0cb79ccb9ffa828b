import QtQuick 2.15

// The product mark, a rounded blue square with "星". Drawn rather than read
// from a picture: the first screen then needs no image to be decoded and no
// texture, only the shapes and the text it draws anyway.
Rectangle {
    id: logo
    width: 84
    height: 84
    radius: width * 0.22
    color: "#2F80ED"

    Text {
        anchors.centerIn: parent
        text: "星"
        color: "white"
        font.pixelSize: logo.height * 0.6
        font.bold: true
    }
}
