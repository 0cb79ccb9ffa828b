// Loaded into roomview by tst_roomview through KE_AUTOMATION: prints the
// context properties the classroom window publishes, as one JSON line, and
// ends the program with 7.
import QtQuick 2.12

Item {
    Timer {
        interval: 0
        running: true
        onTriggered: {
            var v = { disibleOss: disibleOss, fullWidths: fullWidths, fullHeights: fullHeights,
                fullWidth: fullWidth, fullHeight: fullHeight, fullWidthX: fullWidthX, fullHeightY: fullHeightY,
                midWidth: midWidth, midHeight: midHeight, midWidthX: midWidthX, midHeightY: midHeightY,
                midHeightYs: midHeightYs, leftWidth: leftWidth, leftHeight: leftHeight,
                leftMidWidth: leftMidWidth, leftMidHeight: leftMidHeight, leftWidthX: leftWidthX,
                leftWidthY: leftWidthY, rightWidth: rightWidth, rightHeight: rightHeight,
                rightWidthX: rightWidthX, rightWidthY: rightWidthY, lessonIsFinished: lessonIsFinished,
                currentIsOldVersion: currentIsOldVersion, offsetImageIsNull: getOffSetImage === null,
                windowWidth: automationRoot.width, windowHeight: automationRoot.height,
                windowTitle: automationRoot.title };
            console.log("ROOMVIEW-CONTEXT " + JSON.stringify(v));
            Qt.exit(7);
        }
    }
}
