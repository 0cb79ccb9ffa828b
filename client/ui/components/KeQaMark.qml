import QtQuick 2.15

// The mark of a Q&A lesson ("答疑").
Rectangle {
    width: 34; height: 18; radius: 4; color: "#EEF5FE"
    Text { anchors.centerIn: parent; text: "答疑"; font.pixelSize: 11; color: "#2F80ED" }
}
