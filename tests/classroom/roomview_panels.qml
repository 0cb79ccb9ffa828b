// Loaded into roomview by tst_roomview through KE_AUTOMATION: opens the
// emoticon panel from its button, walks its groups and sends a face, then
// fills the work-order form with pictures as the file dialog hands them over
// and files it. Prints what it saw as one JSON line ("ROOMVIEW-PANELS ") and
// ends the program with 8 (9 on a time-out). %PICTURES% is filled in by the
// test: a folder holding a.png and "图 b.png".
import QtQuick 2.12

Item {
    property int stage: 0
    property int ticks: 0
    property var seen: ({})

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function click(name) {
        var button = find(automationRoot.contentItem, name)
        button.children[button.children.length - 1].clicked(null)
    }

    Timer {
        property bool stepping: false
        interval: 50; running: true; repeat: true
        onTriggered: {
            // A step that waits for an answer runs the event loop, and this
            // timer with it: no second step starts meanwhile.
            if (stepping)
                return
            stepping = true
            try {
                var root = automationRoot.contentItem
                var panel = find(root, "emoticonPanel")
                var form = find(root, "workOrderForm")
                if (++ticks > 400) {
                    console.log("ROOMVIEW-PANELS timed out at stage " + stage)
                    Qt.exit(9)
                }
                switch (stage) {
                case 0:
                    seen.panelBefore = panel.visible
                    click("emoticonButton")
                    stage = 1
                    break
                case 1:
                    if (panel.groupCount === 0)
                        return
                    seen.panelShown = panel.visible
                    seen.groups = panel.groupCount
                    seen.tabs = [find(panel, "emoticonTab0") !== null, find(panel, "emoticonTab1") !== null]
                    seen.firstGroup = panel.faces
                    panel.showGroup(1)
                    seen.secondGroup = panel.faces
                    seen.shownFaces = find(panel, "emoticonGrid").count
                    panel.chosen(panel.faces[1])
                    seen.panelAfterChoice = panel.visible
                    seen.face = String(find(root, "roomFace").source)
                    seen.faceShown = find(root, "roomFace").visible
                    stage = 2
                    break
                case 2:
                    stage = 3
                    click("workOrderButton")
                    seen.formShown = form.visible
                    // The picker opens (and loads without warnings); the files
                    // are then handed over as it would.
                    click("addPictureButton")
                    var folder = "file://" + encodeURI("%PICTURES%")
                    var picked = [folder + "/a.png", folder + "/" + encodeURI("图 b.png"), folder + "/a.png",
                                  folder + "/a.png"]
                    for (var i = 0; i < picked.length; ++i)
                        form.addPicture(picked[i])
                    seen.pictures = form.pictures
                    form.removePicture(2)
                    form.addPicture(folder + "/a.png")
                    seen.addShown = find(form, "addPictureButton").visible
                    form.questionIndex = 1
                    form.urgentIndex = 3
                    form.submit()
                    seen.formAfter = form.visible
                    console.log("ROOMVIEW-PANELS " + JSON.stringify(seen))
                    Qt.exit(8)
                }
            } finally {
                stepping = false
            }
        }
    }
}
