// Loaded into roomview by scripts/screenshots (KE_AUTOMATION): a long
// courseware picture of the sandbox at two offsets, an audio and a video
// file played from the media list, a board screenshot uploaded and shown,
// the emoticon panel with a face sent, the work-order form with pictures.
// %HOST% and %DIR% are filled in by the script.
import QtQuick 2.12

Item {
    property int stage: 0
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
    function shot(name) {
        automationRoot.contentItem.grabToImage(function(r) { r.saveToFile("%DIR%/" + name) })
    }
    Timer {
        interval: 2500; running: true; repeat: true
        onTriggered: {
            var root = automationRoot.contentItem
            switch (stage++) {
            case 0:
                // The board shows once a courseware plan is picked.
                automationRoot.pickPlan(2)
                automationRoot.trailBoard.parent.showLong("http://%HOST%/demo/long/20000.png")
                break
            case 1: shot("31-classroom-long-picture.png"); break
            case 2: automationRoot.trailBoard.parent.scrollLong(7.6); break
            case 3: shot("32-classroom-long-picture-scrolled.png"); break
            case 4: automationRoot.openMedia("2", "分数儿歌.mp3", "http://%HOST%/demo/media/song.mp3", 0); break
            case 5: automationRoot.openMedia("3", "分数动画.mp4", "http://%HOST%/demo/media/fractions.mp4", 0); break
            case 7: shot("33-classroom-media.png"); break
            case 8: find(root, "videoWindow").item.close(); break
            case 9: automationRoot.takeScreenshot(); break
            case 10: find(root, "cropView").upload(); break
            case 12: shot("34-classroom-screenshot-sent.png"); break
            case 13: automationRoot.toggleEmoticons(); break
            case 14:
                var panel = find(root, "emoticonPanel")
                panel.showGroup(1)
                automationRoot.showFace(panel.faces[2])
                break
            case 15: shot("39-classroom-emoticons.png"); break
            case 16:
                automationRoot.toggleEmoticons()
                var form = find(root, "workOrderForm")
                form.visible = true
                form.addPicture("file://%DIR%/31-classroom-long-picture.png")
                form.addPicture("file://%DIR%/33-classroom-media.png")
                form.questionIndex = 3
                form.urgentIndex = 2
                break
            case 17: shot("40-classroom-work-order.png"); break
            case 18: Qt.exit(0)
            }
        }
    }
}
