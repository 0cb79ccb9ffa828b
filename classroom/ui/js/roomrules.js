.pragma library

// What the classroom window and its question views show, decided from plain
// values, so it can be checked without a window. Pages on the exercise bar are
// numbered from 1; the board is told zero-based indexes.

// Question types as the lesson-plan service numbers them.
var RichText = 0
var SingleChoice = 1
var MultipleChoice = 2
var TrueFalse = 3
var FillBlank = 4
var ShortAnswer = 5
var Composite = 6

var typeNames = ["学习目标", "单选题", "多选题", "判断题", "填空题", "简答题", "综合题"]

function intOf(value) {
    var n = parseInt(value, 10)
    return isNaN(n) ? 0 : n
}

// ---- exercise bar ----

// "pre": the previous page's index, never below 0; at the first page the
// tip says so.
function previousPage(current, total) {
    current = intOf(current)
    return { status: "pre", index: Math.max(0, current - 2), tip: current <= 1 ? "onePage" : "" }
}

// "next": the following page's index, which is the current page number. On
// the last page (or beyond it) the board stays on the last page: an index
// past it would leave the board on a page that does not exist.
function nextPage(current, total) {
    current = intOf(current)
    total = intOf(total)
    var last = Math.max(0, total - 1)
    return { status: "next", index: Math.max(0, Math.min(current, last)), tip: current >= total ? "lastPage" : "" }
}

// The typed page n: below 1 counts as 1, beyond the total as the last page.
function jumpPage(typed, total) {
    var n = intOf(typed)
    total = intOf(total)
    if (n < 1)
        n = 1
    var tip = ""
    if (n <= 1)
        tip = "onePage"
    if (total > 0 && n >= total) {
        n = total
        tip = total === 1 ? "onePage" : "lastPage"
    }
    return { index: n - 1, tip: tip }
}

// The window's tip for a bar tip.
function pageTipText(tip) {
    if (tip === "onePage")
        return "已经到第一页了!"
    if (tip === "lastPage")
        return "已经到最后一页了!"
    return ""
}

// ---- the tip bar ----

// Only the page tips reach the student in this window.
function tipShown(text) {
    return String(text).indexOf("一页") >= 0
}

function tipDuration(text) {
    return String(text).length > 30 ? 10000 : 3000
}

// ---- questions ----

function pictureUrl(question) {
    var base = question ? question.baseImage : undefined
    return base && base.imageUrl ? String(base.imageUrl) : ""
}

// Done: a stored picture, or one captured and uploaded in this window.
function questionDone(question, started) {
    if (pictureUrl(question) !== "")
        return true
    var id = String(question ? question.id : "")
    for (var i = 0; i < (started || []).length; ++i) {
        if (String(started[i].questionId) === id && started[i].state === 1)
            return true
    }
    return false
}

function startButtonShown(question, started, lessonStarted) {
    return !!lessonStarted && !questionDone(question, started)
}

// Which view shows a question and how: the view's name, the view mode
// (1 answering, 2 checking), capture mode, and the picture status the
// view reports at once (2 stored picture, 5 the view itself, -1 none yet).
function questionRoute(question, browseStatus) {
    if (!question || question.questionType === undefined || question.questionType === null)
        return { view: "", mode: 0, capture: false, pictureStatus: -1 }
    var type = intOf(question.questionType)
    var mode = browseStatus ? 2 : 1
    var picture = pictureUrl(question)
    var names = ["", "SingleChoiceQuestionView", "MultipleChoiceQuestionsView", "JudgmentQuestionView",
                 "CloudFillBlankView", "CloudMultipleChoice"]
    if (type === Composite)
        return { view: browseStatus ? "CloudTopicBrowsView" : "CloudCompositeTopicView", mode: mode,
                 capture: false, pictureStatus: -1 }
    if (type === RichText)
        return { view: picture !== "" ? "" : "richText", mode: mode, capture: false,
                 pictureStatus: picture !== "" ? 2 : 5 }
    if (type < 0 || type > ShortAnswer)
        return { view: "", mode: 0, capture: false, pictureStatus: -1 }
    // A stored picture is shown as it is and never captured again.
    return { view: names[type], mode: mode, capture: !!browseStatus && picture === "",
             pictureStatus: picture !== "" ? 2 : (browseStatus ? -1 : 5) }
}

// What the main page does with a picture status.
function pictureAction(status) {
    switch (intOf(status)) {
    case 0:
    case 5:
        return "view"
    case 1:
        return "upload"
    case 2:
    case 4:
        return "board"
    }
    return ""
}

// The score line of a type view: the score for a right answer, else "0分".
function scoreText(question) {
    if (question && intOf(question.isRight) === 1)
        return String(question.score !== undefined ? question.score : 0) + "分"
    return "0分"
}

// "A,C" or ["A","C"] as a list of option letters.
function answerList(value) {
    if (value === undefined || value === null)
        return []
    if (typeof value === "string")
        return value === "" ? [] : value.split(/[,，\s]+/).filter(function(s) { return s !== "" })
    var out = []
    for (var i = 0; i < value.length; ++i)
        out.push(String(value[i]))
    return out
}

// The option's letter: its "item"/"orderName" or its place.
function optionLetter(option, index) {
    if (option && (option.item || option.orderName))
        return String(option.item || option.orderName)
    return String.fromCharCode(65 + index)
}

// The composite view: moving among child questions, and past the ends to
// the neighbouring board page.
function childStep(index, count, direction) {
    var next = index + (direction === "next" ? 1 : -1)
    if (next < 0)
        return { child: index, page: "pre" }
    if (next >= count)
        return { child: index, page: "next" }
    return { child: next, page: "" }
}

// ---- the column menu ----

// The entry updateSelected picks: the first one when either id is 0 (or
// empty) or none matches.
function menuSelection(entries, planId, itemId) {
    if (!entries || entries.length === 0)
        return -1
    if (intOf(planId) === 0 || intOf(itemId) === 0)
        return 0
    for (var i = 0; i < entries.length; ++i) {
        if (String(entries[i].planId) === String(planId) && String(entries[i].itemId) === String(itemId))
            return i
    }
    return 0
}

// The column menu's entries from the column list: one per column, with the
// ids of its first question.
function menuEntries(columns) {
    var out = []
    for (var i = 0; i < (columns || []).length; ++i) {
        var c = columns[i]
        var first = (c.questions && c.questions.length > 0) ? c.questions[0] : {}
        out.push({ itemId: String(c.columnId), itemName: String(c.columnName), itemType: intOf(c.columnType),
                   orderNo: first.orderNo !== undefined ? first.orderNo : i + 1,
                   lessonId: String(first.lessonId || ""), questionId: String(first.questionId || ""),
                   planId: String(first.planId || ""), questions: c.questions || [] })
    }
    return out
}

// ---- plans and media ----

function mediaKindOfPath(path) {
    var p = String(path).toLowerCase()
    var video = [".mp4", ".rmvb", ".wmv", ".avi"]
    for (var i = 0; i < video.length; ++i) {
        if (p.indexOf(video[i]) >= 0)
            return "3"
    }
    return "2"
}

// The plan list and the media files from the plan reply: the one-to-one form
// (small false) or the small-class catalogue.
function planEntries(array, small) {
    var plans = []
    var media = []
    if (!array || array.length === 0)
        return { plans: plans, media: media }
    plans.push({ id: -1, key: "请选择讲义", value: -1, createName: "", planDesc: "", planType: 0 })
    for (var i = 0; i < array.length; ++i) {
        var e = array[i]
        if (!small) {
            plans.push({ id: e.id, key: String(e.planName), value: e.id, createName: String(e.createName || ""),
                         planDesc: String(e.planDesc || ""), planType: intOf(e.planType) })
            continue
        }
        var images = e.images || []
        if (images.length === 0 && intOf(e.type) === 14) {
            media.push({ key: String(e.fileName), values: mediaKindOfPath(e.path), fileUrl: String(e.path) })
            continue
        }
        plans.push({ id: i, key: String(e.fileName), value: i, createName: String(e.createName || ""),
                     planDesc: String(e.planDesc || ""), planType: 2 })
    }
    return { plans: plans, media: media }
}

// Picking a plan: the mode it puts the window in and the request it makes.
function planAction(planType, currentMode) {
    var t = intOf(planType)
    if (t === 1)
        return { mode: 1, request: "columns" }
    if (t === 2 || t === 100)
        return { mode: 2, request: "pages" }
    return { mode: currentMode, request: "" }
}

// ---- the window ----

// The stage before a plan is picked: the picker's hint, or why there is none.
// A plan list that could not be fetched is said, not left as an empty window.
function stageHint(planCount, plansFailed, hasClicked) {
    if (hasClicked)
        return ""
    if (plansFailed)
        return "获取讲义失败，请您重新进入教室!"
    return intOf(planCount) > 0 ? "请选择讲义" : ""
}

// Which areas the window shows. s: hasClicked, isHomework (mode),
// fullScreenType, answersAllowed, mediaCount, idShowClassTrail,
// lessonIsFinished, placeholderShown.
function windowAreas(s) {
    var mode = intOf(s.isHomework)
    var bottom = !!s.hasClicked && !s.fullScreenType && mode !== 1
    return {
        columnMenu: !!s.hasClicked && mode !== 2,
        board: !!s.hasClicked && (mode === 2 || mode === 3),
        questionArea: mode !== 2,
        exerciseBar: !!s.hasClicked,
        bottomBar: bottom,
        analysisButton: bottom && (mode === 3 || mode === 4) && !!s.answersAllowed,
        fullScreenButton: true,
        mediaButton: intOf(s.mediaCount) > 0,
        overlay: !!s.idShowClassTrail && !s.placeholderShown,
        overlayToggle: !!s.lessonIsFinished
    }
}

// The room's prompts through the popup layer, which never shows a dialog
// here: the state changes each prompt still makes, in order.
function promptActions(prompt) {
    var p = String(prompt)
    if (p === "changedWay")
        return ["changeChannel"]
    if (p === "2")
        return ["synLesson", "selectAnnounced"]
    if (p === "StayInclass")
        return ["clearStarted", "videoPanel", "hidePopups"]
    if (p === "68")
        return ["videoPanel"]
    var ignored = ["autoConnectionNetwork", "showAutoChangeIpview", "autoChangeIpSuccess", "autoChangeIpFail", "65",
                   "10", "4", "5", "0", "1"]
    if (ignored.indexOf(p) >= 0)
        return []
    var out = ["videoPanel"]
    if (p === "22")
        out.push("synLesson", "allowBottomBar")
    else if (p === "51")
        out.push("startClass")
    else if (p === "52")
        out.push("listenTip")
    else if (p === "61")
        out.push("changeChannel") // the room moved the lesson's audio and video
    return out
}
