import QtQuick 2.12
import QtQuick.Controls 2.12
import PolygonPanel 1.0

// The panel of a line, a triangle or a square, laid over the board while the
// student places it: the shape, a zoom slider at the right, confirm and
// cancel at the bottom centre. The board's document makes it from
// MxResLoader's text, sizes it, calls start(code) and listens to
// confirmed/cancelled.
Item {
    id: panelWidget

    signal confirmed(string command)
    signal cancelled()

    function start(code) {
        shape.setInitWindowType(code)
    }

    PolygonPanel {
        id: shape
        objectName: "polygonPanel"
        anchors.fill: parent
        onSigAmplificationFactor: zoom.value += factors === 1 ? zoom.stepSize : -zoom.stepSize
    }

    Slider {
        id: zoom
        objectName: "zoomSlider"
        orientation: Qt.Vertical
        from: 0.001
        to: 0.21
        stepSize: 0.002
        value: 0.001
        snapMode: Slider.SnapAlways
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: Math.min(220, parent.height * 0.5)
        // Rounded: a slider value such as 0.029 is 28.999... times 1000.
        onValueChanged: shape.setAmplificationFactor(Math.round(value * 1000))
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 24

        Rectangle {
            objectName: "confirmButton"
            width: 30; height: 30; radius: 15
            color: "#00aeff"
            // A tick.
            Rectangle { x: 8; y: 15; width: 8; height: 3; radius: 1.5; color: "#ffffff"; rotation: 45; transformOrigin: Item.Left }
            Rectangle { x: 12; y: 21; width: 13; height: 3; radius: 1.5; color: "#ffffff"; rotation: -50; transformOrigin: Item.Left }
            MouseArea { anchors.fill: parent; onClicked: panelWidget.confirmed(shape.doneBtnClicked) }
        }
        Rectangle {
            objectName: "cancelButton"
            width: 30; height: 30; radius: 15
            color: "#ffffff"
            border.color: "#00aeff"
            // A cross.
            Rectangle { anchors.centerIn: parent; width: 16; height: 3; radius: 1.5; color: "#00aeff"; rotation: 45 }
            Rectangle { anchors.centerIn: parent; width: 16; height: 3; radius: 1.5; color: "#00aeff"; rotation: -45 }
            MouseArea { anchors.fill: parent; onClicked: panelWidget.cancelled() }
        }
    }
}
