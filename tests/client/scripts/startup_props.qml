// tst_clientstartup: the first document's context properties (%1: the
// sandbox's host, filled in by the test).
import QtQuick 2.15

QtObject {
    property var checks: [
        ["appversion", appversion === "6.08.01.131"],
        ["userType", userType === "STU"],
        ["stage", isStageEnvironment === false],
        ["version", version.update === false],
        ["userInfo", userInfo.length === 0],
        ["plan", URL_Plan === "http://%1/h5/plan?userId="],
        ["forget", URL_ForgetPassword === "http://%1/h5/forgetPassword?from=stu"],
        ["miniHome", URL_MiniClassHomePage === "http://%1/h5/miniHome?token="],
        ["title", automationRoot.title === "学生端V6.08.01.131"],
        ["visible", automationRoot.visible === true]
    ]
    Component.onCompleted: {
        var failed = checks.filter(function(c) { return !c[1] }).map(function(c) { return c[0] })
        console.log("automation checks failed: [" + failed.join(",") + "]")
        Qt.exit(failed.length === 0 ? 0 : 3)
    }
}
