.pragma library

// The rules of the file list: how a cloud-disk entry becomes a row, which
// icon a row shows and what a double-click on it opens.

// Resource kinds of the cloud disk.
var H5 = 0, MEDIA = 1, STATIC_DOC = 2, DYNAMIC_DOC = 3, PICTURE = 4

function rowOf(e) {
    var type = Number(e.type)
    var pages = type === STATIC_DOC ? Number(e.endPage)
              : type === DYNAMIC_DOC ? Number(e.endPage) - 1
              : Number(e.totalPage)
    return {
        fileId: String(e.id === undefined ? "" : e.id),
        name: String(e.name || ""),
        docType: String(e.docType || ""),
        suffix: String(e.docType || ""),
        updateDate: String(e.date || ""),
        totalPage: isNaN(pages) ? 0 : pages,
        path: String(e.path || ""),
        type: type,
        status: Number(e.status)
    }
}

function rowsOf(entries) {
    var rows = []
    for (var i = 0; i < entries.length; ++i)
        rows.push(rowOf(entries[i]))
    return rows
}

function has(suffix, names) {
    var s = String(suffix).toLowerCase()
    for (var i = 0; i < names.length; ++i)
        if (s.indexOf(names[i]) >= 0)
            return true
    return false
}

var AUDIO = ["mp3", "wma", "wav"]
var VIDEO = ["mp4", "avi", "wmv", "rmvb"]

function iconOf(suffix) {
    var s = String(suffix).toLowerCase()
    if (s === "pdf") return "qrc:/images/ico_pdf.png"
    if (s === "ppt" || s === "pptx") return "qrc:/images/ico_ppt.png"
    if (s === "doc" || s === "docx") return "qrc:/images/ico_doc.png"
    if (s === "h5") return "qrc:/images/ico_h5.png"
    if (has(s, AUDIO)) return "qrc:/images/ico_audio.png"
    if (has(s, VIDEO)) return "qrc:/images/ico_video.png"
    return "qrc:/images/ico_picture.png"
}

// "none", "web", "audio", "video" or "picture".
function actionOf(row) {
    if (row.status === 0 || row.status === 2)
        return "none"
    switch (row.type) {
    case H5: case STATIC_DOC: case DYNAMIC_DOC: case 5: case 6:
        return "web"
    case MEDIA:
        if (has(row.suffix, AUDIO)) return "audio"
        if (has(row.suffix, VIDEO)) return "video"
        return "none"
    case PICTURE:
        return "picture"
    }
    return "none"
}

// The web page of a courseware row, and whether it shows a page counter.
function webAddress(path) { return path + "&control=true" }
function showsPageCounter(address) { return String(address).indexOf("type=5") >= 0 }

// "scheme://host[:port]" of an address, lower case.
function originOf(address) {
    var m = /^([a-z][a-z0-9+.-]*:\/\/[^\/?#]*)/i.exec(String(address))
    return m ? m[1].toLowerCase() : ""
}

// Web courseware may use the camera, the microphone or the screen only when
// the page asking is the courseware's own; frames from elsewhere get nothing.
function grantsPermission(securityOrigin, courseAddress) {
    var origin = originOf(securityOrigin)
    return origin !== "" && origin === originOf(courseAddress)
}

function twoDigits(n) { return (n < 10 ? "0" : "") + n }

// Milliseconds as "hh:mm:ss".
function clock(ms) {
    var s = Math.max(0, Math.floor(Number(ms) / 1000)) || 0
    return twoDigits(Math.floor(s / 3600)) + ":" + twoDigits(Math.floor(s / 60) % 60) + ":" + twoDigits(s % 60)
}
