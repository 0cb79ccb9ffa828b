import QtQuick 2.12
import QtQuick.Dialogs 1.3

// The work-order form's picture picker; the form loads it when asked.
FileDialog {
    property var form: null
    title: "选择图片"
    selectMultiple: true
    nameFilters: ["图片 (*.png *.jpg *.jpeg *.bmp)"]
    onFormChanged: if (form) open()
    onAccepted: {
        for (var i = 0; i < fileUrls.length; ++i)
            form.addPicture(fileUrls[i])
        Qt.callLater(form.closePicker)
    }
    onRejected: Qt.callLater(form.closePicker)
}
