import QtQuick 2.12

// A square button of the window's tool column and title bar: a glyph or a
// colour swatch, highlighted while chosen, dimmed while disabled.
Rectangle {
    id: button
    property string glyph: ""
    property color swatch: "transparent"
    property bool chosen: false
    property string tip: ""
    signal clicked()

    width: 40; height: 40; radius: 8
    color: chosen ? "#E8F1FD" : (area.containsMouse && enabled ? "#EEF5FE" : "transparent")
    border.color: chosen ? "#2F80ED" : "transparent"
    opacity: enabled ? 1 : 0.35

    Rectangle {
        visible: button.swatch.a > 0
        anchors.centerIn: parent
        width: 20; height: 20; radius: 10
        color: button.swatch
        border.color: "#E1E7EF"
    }
    Text {
        visible: button.glyph !== ""
        anchors.centerIn: parent
        text: button.glyph
        font.pixelSize: 15
        color: "#1F2D3D"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
