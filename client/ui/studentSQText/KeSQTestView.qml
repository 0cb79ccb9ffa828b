import QtQuick 2.15

// The SQ evaluation page: where the student's evaluation stands.
Item {
    id: page
    objectName: "sqPage"
    property var appWindow
    property int result: 0
    signal transferPage(string keyword)

    function queryData() { if (appWindow) result = appWindow.accountMgr.getValuationResult() }
    function refreshPage() { queryData() }

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.result <= 2
            text: "测评结果尚未发布"; color: "#8A98AB"; font.pixelSize: 15
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.result === 3
            text: "您已完成测试，请联系课程顾问咨询测评结果！"; color: "#1F2D3D"; font.pixelSize: 15
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.result === 4
            Text { text: "您的测试已完成,"; color: "#1F2D3D"; font.pixelSize: 15 }
            Text {
                text: "请点击查看"; color: "#2F80ED"; font.pixelSize: 15; font.underline: true
                MouseArea {
                    anchors.fill: parent
                    onClicked: Qt.openUrlExternally(URL_SqReport + parseInt(page.appWindow.accountMgr.getUserId(), 10))
                }
            }
            Text { text: ",您的测评结果!"; color: "#1F2D3D"; font.pixelSize: 15 }
        }
    }
}
