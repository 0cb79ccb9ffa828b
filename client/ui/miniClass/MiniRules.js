.pragma library
// What the small-class screens decide, apart from the screens.

// Pages of a catalogue: total ÷ pageSize rounded up, at least one.
function pageCount(total, pageSize) {
    var t = Number(total), s = Number(pageSize)
    if (!(t > 0) || !(s > 0))
        return 1
    return Math.ceil(t / s)
}

// The reminder line of the home tab: [text, link], by handleStatus.
function tipTexts(handleStatus) {
    var s = Number(handleStatus)
    if (s === 1)
        return ["最近的课程快要开始上课了，立即", "进入教室 ->"]
    if (s === 20)
        return ["有作业等待作答哦，立即", "做答"]
    return ["考试快要开始了，立即", "去考试"]
}

// What a lesson plan's button does and says.
function planAction(handleStatus) {
    switch (Number(handleStatus)) {
    case 1: return { action: "enter", text: "进入教室" }
    case 3: return { action: "playback", text: "看回放" }
    case 12: return { action: "test", text: "去考试" }
    case 20: return { action: "homework", text: "做作业" }
    }
    return { action: "", text: "未开始" }
}

// "scheme://host:port" of an address ("" when it has none).
function origin(url) {
    var m = /^([a-zA-Z][a-zA-Z0-9+.-]*):\/\/([^\/?#]*)/.exec(String(url))
    if (!m)
        return ""
    var scheme = m[1].toLowerCase()
    var host = m[2].replace(/^[^@]*@/, "").toLowerCase()
    if (host.indexOf(":") < 0 && host.indexOf("]") < 0)
        host += scheme === "https" ? ":443" : scheme === "http" ? ":80" : ""
    return scheme + "://" + host
}

// Camera and microphone only for the page the platform handed out, never
// for a frame or a page of another origin.
function mayUseDevices(requestingOrigin, platformAddress) {
    var own = origin(platformAddress)
    return own !== "" && origin(requestingOrigin) === own
}

// The tail of the platform's H5 pages: token, then who is asking.
function h5Tail(w) {
    return w.token + "&sp_userId=" + w.userId + "&sp_nickName=" + w.nickName + "&sp_mobileNo=" + w.mobileNo
        + "&sp_headPicture=" + w.headPicture + "&sp_userName=" + w.userName
}

// "yyyy-MM-dd hh:mm" of a time in milliseconds.
function clock(ms) {
    var d = new Date(Number(ms))
    if (isNaN(d.getTime()))
        return ""
    function two(n) { return (n < 10 ? "0" : "") + n }
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + two(d.getHours()) + ":" + two(d.getMinutes())
}
