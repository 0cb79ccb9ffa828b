.pragma library
// What a lesson row shows and allows, decided by the clock. Every function
// takes "now" (a Date) so that the pages and the tests share one set of rules.

// "yyyy-MM-dd HH:mm[:ss]" or "yyyy/MM/dd ..." as a local Date; null when unreadable.
function parseTime(text) {
    var m = /^(\d{4})[-\/](\d{1,2})[-\/](\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?/.exec(String(text || ""))
    if (!m)
        return null
    return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], m[6] ? +m[6] : 0)
}

function pad2(n) { return (n < 10 ? "0" : "") + n }

function formatDay(date, separator) {
    var s = separator || "-"
    return date.getFullYear() + s + pad2(date.getMonth() + 1) + s + pad2(date.getDate())
}

function secondsOfDay(date) { return date.getHours() * 3600 + date.getMinutes() * 60 + date.getSeconds() }

function sameDay(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
}

function num(value, fallback) {
    var n = parseInt(value, 10)
    return isNaN(n) ? (fallback === undefined ? 0 : fallback) : n
}

// ---------------------------------------------------------------- schedule page

// The state of a schedule row at now: {ended, windowStart, windowEnd, clockRuns,
// enabled, buttonText, buttonEnabled, picture}.
function scheduleRow(row, now) {
    var type = num(row.lessonType), status = num(row.lessonStatus), hasRecord = num(row.hasRecord)
    var start = parseTime(row.startTime), end = parseTime(row.endTime)
    var r = { ended: false, clockRuns: false, enabled: false, windowStart: null, windowEnd: null }
    r.ended = lessonEnded(row)

    if (start && end) {
        if (type === 12) {
            r.windowStart = start
            r.windowEnd = end
        } else {
            r.windowStart = new Date(start.getTime() - Math.abs(num(row.beforeSecond)) * 1000)
            r.windowEnd = new Date(end.getTime() + Math.abs(num(row.afterSecond)) * 1000)
        }
    }
    var inWindow = r.windowStart !== null && now >= r.windowStart && now <= r.windowEnd

    if (r.ended) {
        r.enabled = hasRecord === 1
    } else if (status === 0 || status === 10 || status === 12) {
        if (row.subjectName === "演示") {
            r.enabled = true
        } else {
            r.clockRuns = r.windowEnd !== null && now <= r.windowEnd
            r.enabled = inWindow
        }
    }

    if (type === 12) {
        r.buttonText = (status === 11 || status === 12) ? "进入自习室" : (hasRecord === 1 ? "查看录播" : "录播生成中")
        r.buttonEnabled = status === 12 || hasRecord === 1
    } else {
        r.buttonText = !r.ended ? "进入教室" : (hasRecord === 1 ? "查看录播" : "录播生成中")
        r.buttonEnabled = r.enabled
    }
    r.picture = schedulePicture(type, status, r)
    // Entering starts the classroom; anything else is a recording.
    r.entersClassroom = (type !== 12 && !r.ended) || (type === 12 && status === 12)
    r.canEvaluate = canEvaluate(row)
    return r
}

// A study room ends with status 13, every other lesson with status 1.
function lessonEnded(row) {
    var type = num(row.lessonType), status = num(row.lessonStatus)
    return (type === 12 && status === 13) || (type !== 12 && status === 1)
}

// A Q&A lesson that has ended and is not yet evaluated.
function canEvaluate(row) { return num(row.lessonType) === 2 && lessonEnded(row) && num(row.isEvaluation) === 0 }

// The trial lesson report of a lesson, from the classroom report link.
function reportUrl(classroomReportLink, lessonId) {
    return String(classroomReportLink + lessonId).replace("classroomreport?lessonId", "freeTrialResult?classId") + "&report=1"
}

function schedulePicture(type, status, r) {
    if (type === 12)
        return status === 11 ? "notStarted" : status === 12 ? "inProgress" : status === 13 ? "ended" : "closed"
    switch (status) {
    case 0: return r.enabled ? "inProgress" : r.clockRuns ? "notStarted" : "closed"
    case 1: case 6: return "ended"
    case 2: case 3: return "leave"
    case 4: return "absent"
    case 10: return "tooShort"
    }
    return "closed"
}

// ---------------------------------------------------------------- lesson list

// Whether a list row can be entered at now (first matching rule wins), and the
// recording rule after it. Returns {enabled, hasRecord}.
function listRowEnabled(row, now) {
    var status = num(row.lessonStatus)
    var hasRecord = num(row.hasRecord)
    if (row.remaining === undefined || row.remaining === null)
        return { enabled: false, hasRecord: hasRecord }
    var start = parseTime(row.startTime)
    if (!start)
        return { enabled: false, hasRecord: hasRecord }
    var end = new Date(start.getTime() + num(row.lessonSecondCount) * 1000)
    var s = secondsOfDay(start), e = secondsOfDay(end), c = secondsOfDay(now)
    var today = sameDay(start, now)
    var after = num(row.afterSecond) * 1000
    var enabled = (function () {
        if (status === 2 || status === 3) return false
        if (s === 0 && e === 23 * 3600 + 59 * 60 && sameDay(start, end)) return true
        if (row.subjectName === "演示" && status !== 1) return true
        if (today && c - s <= 1800) return c - s > -1800
        if (status === 0 && now >= end && now <= new Date(end.getTime() + after)) return true
        if (today && c >= e && c <= e + 3600) return true
        if (today && c >= s && c <= e) return true
        if (status === 0 && now >= start && now <= end) return true
        if (status === 0 && now > end && now - end < 60 * 60 * 1000) return true
        return false
    })()
    if (status === 1)
        enabled = hasRecord === 1
    else
        hasRecord = 0
    return { enabled: enabled, hasRecord: hasRecord }
}

// The two countdown lines of a list row, remaining seconds from now to the start.
function countdown(row, remaining) {
    var status = num(row.lessonStatus)
    var hours = (row.courseHours === undefined || row.courseHours === null || row.courseHours === "") ? "0" : String(row.courseHours)
    if (status === 4) return ["旷课", "扣除" + hours + "课时"]
    if (status === 3) return ["请假", "扣除" + hours + "课时"]
    if (status === 2) return ["请假", "扣除0课时"]
    if (remaining < 0) return status === 1 ? ["此课程", "已完成"] : ["请在授课完成", "后结束课程"]
    if (remaining < 86400) {
        var h = Math.floor(remaining / 3600), m = Math.floor(remaining % 3600 / 60), sec = Math.floor(remaining % 60)
        return ["距上课时间", pad2(h) + "时" + pad2(m) + "分" + pad2(sec) + "秒"]
    }
    return ["距上课时间", Math.floor(remaining / 86400) + "天"]
}

function listPicture(row, rowState, now) {
    var status = num(row.lessonStatus)
    if (rowState.hasRecord !== 1 && rowState.enabled)
        return "inProgress"
    switch (status) {
    case 0:
        var start = parseTime(row.startTime)
        var end = start ? new Date(start.getTime() + num(row.lessonSecondCount) * 1000) : null
        return end && (now - end) / 1000 > 3600 ? "closed" : "notStarted"
    case 1: case 6: return "ended"
    case 2: case 3: return "leave"
    case 4: return "absent"
    }
    return "closed"
}

// The leave button of a list row: one-to-one lessons ahead of us, not on leave.
function canAskForLeave(row, countdownLines, now) {
    var status = num(row.lessonStatus)
    var start = parseTime(row.startTime)
    if (num(row.lessonType) !== 10 || status === 2 || status === 3 || !start || start <= now)
        return false
    var text = countdownLines.join("")
    return text.indexOf("天") >= 0 || text.indexOf("秒") >= 0
}

// The step of the leave screen after the rules: "usedUp" or "confirm", and
// whether the lesson is within 24 hours (its countdown counts seconds).
function leaveStep(counts, countdownLines) {
    var within24h = countdownLines.join("").indexOf("秒") >= 0
    var year = counts && counts.remainCountYear !== undefined ? num(counts.remainCountYear) : 0
    var hour = counts && counts.remainCountHour !== undefined ? num(counts.remainCountHour) : 0
    var usedUp = within24h ? hour <= 0 : year <= 0
    return { step: usedUp ? "usedUp" : "confirm", within24h: within24h, freeLeft: hour, usedUp: usedUp }
}

function leaveConfirmText(state) {
    return state.within24h ? "您的免费请假次数还剩下" + state.freeLeft + "次，是否继续请假？"
                           : "您正在执行请假操作，请假成功之后将无法撤销请假，确定还要请假吗？"
}

var kReasonLimit = 50

// The counter shows "/50"; a text that goes beyond it keeps its first 49 characters.
function cutReason(text) { return text.length > kReasonLimit ? text.substring(0, kReasonLimit - 1) : text }

// The list query of the lesson list page.
function listQuery(keywords, pageIndex, subject, startDate, endDate, period, statusIndex) {
    var statuses = { 1: "0", 2: "4", 3: "2", 4: "1" }
    return {
        keywords: keywords,
        pageIndex: pageIndex === 0 ? 1 : pageIndex,
        pageSize: 10,
        querySubject: subject,
        queryStartDate: startDate,
        queryEndDate: endDate,
        queryPeriod: period,
        queryStatus: statuses[statusIndex] !== undefined ? statuses[statusIndex] : ""
    }
}

// ---------------------------------------------------------------- window

// Unread reminders in a reminder answer: the answer to "new reminders" holds
// only unread ones and counts them all in total; a page of all reminders
// tells them by remindStatus 0. -1 when the answer holds no list.
function unreadCount(remindData, newOnly) {
    if (!remindData || remindData.remindList === undefined)
        return -1
    if (newOnly && remindData.total !== undefined)
        return num(remindData.total)
    var n = 0
    for (var i = 0; i < remindData.remindList.length; ++i)
        if (num(remindData.remindList[i].remindStatus) === 0)
            ++n
    return n
}

// The top bar's network text; grade 0 is no network at all.
function networkText(status) {
    if (status === 0) return "无网络"
    if (status === 1) return "很差"
    if (status === 2) return "一般"
    return "良好"
}

// Download progress: a percentage, or "" when the total is unknown.
function progressText(value, max) {
    if (!(max > 0)) return ""
    if (value >= max) return "100%"
    return Math.floor(Math.max(0, value) / max * 100) + "%"
}

// The environment dialog's rows and which one the current stage selects.
var environments = [
    { text: "生产环境", stage: "test-api", type: 1 },
    { text: "Stage环境", stage: "stage", type: 0 },
    { text: "Pre环境", stage: "pre", type: 0 },
    { text: "Dev环境", stage: "dev", type: 0 }
]

// {row, custom}: the preselected row (-1: none) and the text for the field.
function environmentSelection(debugStage) {
    if (debugStage === "" || debugStage === undefined || debugStage === null)
        return { row: 0, custom: "" }
    // Production is "api", or "test"/"test-api" for its public-test variant.
    if (debugStage === "api" || debugStage === "test" || debugStage === "test-api")
        return { row: 0, custom: "" }
    for (var i = 0; i < environments.length; ++i)
        if (environments[i].stage === debugStage)
            return { row: i, custom: "" }
    return { row: -1, custom: String(debugStage).replace("-", "") }
}

// What "确定" sends: {type, stage}.
function environmentChoice(row, custom) {
    var text = String(custom || "").trim()
    if (text.length > 0)
        return { type: 0, stage: text }
    var env = environments[row >= 0 ? row : 0]
    return { type: env.type, stage: env.stage }
}
