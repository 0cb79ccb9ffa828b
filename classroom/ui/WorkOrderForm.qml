import QtQuick 2.12
import NetworkAccessManagerInfor 1.0
import LoadInforMation 1.0

// The support ticket: question type, urgency, what happened, up to three
// pictures (uploaded first, their addresses joined by "@,").
Rectangle {
    id: form
    property var pictures: []
    visible: false
    width: 420; height: 436
    radius: 8
    color: "#ffffff"
    border.color: "#d8dde6"

    readonly property var questionTypes: ["请选择（必填）", "网络问题", "声音问题", "课件问题", "其他问题"]
    readonly property var urgentTypes: ["请选择（必填）", "十分紧急", "紧急", "一般"]
    property int questionIndex: 0
    property int urgentIndex: 0

    // A picked file ("file:" URL or local path) as a local path.
    function localPath(path) {
        var s = String(path)
        if (s.indexOf("file://") !== 0)
            return s
        s = decodeURIComponent(s.substring(7))
        // "/C:/..." on Windows.
        return /^\/[A-Za-z]:/.test(s) ? s.substring(1) : s
    }
    function addPicture(path) {
        if (pictures.length < 3)
            pictures = pictures.concat([localPath(path)])
    }
    function closePicker() {
        picker.active = false
    }
    function removePicture(index) {
        var kept = pictures.slice()
        kept.splice(index, 1)
        pictures = kept
    }
    function submit() {
        if (questionIndex === 0 || urgentIndex === 0)
            return
        var urls = []
        for (var i = 0; i < pictures.length; ++i) {
            var url = uploader.uploadImage(pictures[i])
            if (url !== "")
                urls.push(url)
        }
        workOrders.addWorkOrder(questionTypes[questionIndex], urgentTypes[urgentIndex], content.text, urls.join("@,"))
        // Closed in any case; a failure is only logged.
        visible = false
        pictures = []
    }

    NetworkAccessManagerInfor { id: workOrders }
    // The file dialog, made when first asked for: its module (and the
    // widgets it brings) loads then, not with the window.
    Loader {
        id: picker
        active: false
        source: "WorkOrderPicker.qml"
        onLoaded: item.form = form
    }
    LoadInforMation { id: uploader }

    Column {
        x: 20; y: 16; spacing: 10
        width: parent.width - 40
        Text { text: "问题反馈"; font.pixelSize: 18; color: "#222222" }
        Repeater {
            model: [{ label: "问题类型", list: form.questionTypes, which: 0 }, { label: "紧急程度", list: form.urgentTypes, which: 1 }]
            Row {
                spacing: 8
                Text { text: modelData.label; width: 70; font.pixelSize: 14; color: "#555555" }
                Rectangle {
                    width: 240; height: 26; radius: 4; border.color: "#c9cfdb"
                    Text {
                        anchors.verticalCenter: parent.verticalCenter; x: 8
                        text: modelData.list[modelData.which === 0 ? form.questionIndex : form.urgentIndex]
                        font.pixelSize: 14
                    }
                    // Each click takes the next choice.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (modelData.which === 0)
                                form.questionIndex = form.questionIndex % (form.questionTypes.length - 1) + 1
                            else
                                form.urgentIndex = form.urgentIndex % (form.urgentTypes.length - 1) + 1
                        }
                    }
                }
            }
        }
        Rectangle {
            width: parent.width; height: 110; border.color: "#c9cfdb"; radius: 4
            TextEdit { id: content; anchors.fill: parent; anchors.margins: 6; wrapMode: TextEdit.Wrap; font.pixelSize: 14 }
        }
        // Up to three pictures: small previews, each with its remove mark.
        Row {
            objectName: "workOrderPictures"
            spacing: 8
            Repeater {
                model: form.pictures
                Rectangle {
                    width: 56; height: 56; radius: 4; border.color: "#c9cfdb"
                    Image {
                        anchors.fill: parent; anchors.margins: 2
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 112
                        source: "file://" + (modelData.charAt(0) === "/" ? "" : "/") + modelData
                    }
                    Rectangle {
                        anchors.right: parent.right; anchors.top: parent.top
                        width: 16; height: 16; radius: 8; color: "#cc20242c"
                        Text { anchors.centerIn: parent; text: "×"; color: "#ffffff"; font.pixelSize: 12 }
                        MouseArea { anchors.fill: parent; onClicked: form.removePicture(index) }
                    }
                }
            }
            Rectangle {
                objectName: "addPictureButton"
                visible: form.pictures.length < 3
                width: 56; height: 56; radius: 4; border.color: "#c9cfdb"; color: "#f7f9fc"
                Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 24; color: "#9aa3b2" }
                MouseArea { anchors.fill: parent; onClicked: picker.active = true }
            }
        }
        Text { text: "图片：" + form.pictures.length + " / 3"; font.pixelSize: 13; color: "#7d8597" }
        Text { text: "技术支持服务时间：09:00 - 21:00"; font.pixelSize: 13; color: "#7d8597" }
        Row {
            spacing: 12
            Rectangle {
                width: 90; height: 30; radius: 4; color: "#ff7a2f"
                Text { anchors.centerIn: parent; text: "提交"; color: "#ffffff"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: form.submit() }
            }
            Rectangle {
                width: 90; height: 30; radius: 4; border.color: "#c9cfdb"
                Text { anchors.centerIn: parent; text: "取消"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: form.visible = false }
            }
        }
    }
}
