import QtQuick 2.12
import QtMultimedia 5.12
import KeMediaPlaybackList 1.0

// The audio or the video playback window. It remembers where each file was
// left, and announces play, pause and stop so the board can tell the room.
Rectangle {
    id: win
    property string kind: "audio" // or "video"
    property string fileName: ""
    property string fileUrl: ""
    property int pendingSeek: 0
    signal announce(string types, string staues, string times, string address)
    signal closed()

    visible: false
    color: "#20242c"
    radius: 6
    border.color: "#3a4150"

    function openFile(name, url, startTime) {
        fileName = name
        fileUrl = url
        visible = true
        pendingSeek = positions.open(name, url, startTime) * 1000
        player.source = url
        player.play()
    }
    function close() {
        if (player.playbackState !== MediaPlayer.StoppedState)
            player.stop()
        positions.announce("stop", 0, fileUrl)
        visible = false
        closed()
    }

    KeMediaPlaybackList {
        id: positions
        kind: win.kind
        onSigAnnounce: win.announce(types, staues, times, address)
    }

    MediaPlayer {
        id: player
        onError: console.log("MediaWindow " + win.fileName + ": " + errorString)
        onStatusChanged: {
            if ((status === MediaPlayer.Loaded || status === MediaPlayer.Buffered) && win.pendingSeek > 0) {
                seek(win.pendingSeek)
                win.pendingSeek = 0
            } else if (status === MediaPlayer.EndOfMedia) {
                positions.ended(win.fileName)
            }
        }
        onPlaybackStateChanged: {
            if (playbackState === MediaPlayer.PlayingState)
                positions.announce("play", Math.floor(position / 1000), win.fileUrl)
            else if (playbackState === MediaPlayer.StoppedState && win.visible)
                positions.announce("stop", 0, win.fileUrl)
        }
        onPositionChanged: {
            if (status !== MediaPlayer.EndOfMedia && position > 0)
                positions.setPosition(win.fileName, Math.floor(position / 1000))
        }
    }

    Text {
        id: title
        objectName: "title"
        x: 12; y: 8
        width: parent.width - 48
        // The name comes from the server: shown as it is, never as markup.
        text: win.fileName
        textFormat: Text.PlainText
        color: "#ffffff"
        elide: Text.ElideMiddle
        font.pixelSize: 14
    }
    Text {
        objectName: "closeButton"
        anchors.right: parent.right; anchors.rightMargin: 10; y: 6
        text: "✕"; color: "#c9cfdb"; font.pixelSize: 16
        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: win.close() }
    }

    VideoOutput {
        id: screen
        visible: win.kind === "video"
        source: player
        x: 8; y: 32
        width: parent.width - 16
        height: parent.height - 76
    }
    // Audio: a moving bar stands in for the picture.
    Rectangle {
        visible: win.kind === "audio"
        x: 12; y: 40; height: 6; radius: 3; color: "#3a4150"
        width: parent.width - 24
        Rectangle {
            height: parent.height; radius: 3; color: "#ff7a2f"
            width: player.duration > 0 ? parent.width * player.position / player.duration : 0
        }
    }

    Row {
        anchors.bottom: parent.bottom; anchors.bottomMargin: 10
        x: 12; spacing: 14
        Text {
            id: playButton
            objectName: "playButton"
            text: player.playbackState === MediaPlayer.PlayingState ? "❚❚" : "▶"
            color: "#ffffff"; font.pixelSize: 18
            MouseArea {
                anchors.fill: parent; anchors.margins: -6
                onClicked: {
                    var at = positions.secondsOf(clock.text)
                    if (player.playbackState === MediaPlayer.PlayingState) {
                        player.pause()
                        positions.announce("pause", at, win.fileUrl)
                    } else {
                        player.play()
                        positions.announce("play", at, win.fileUrl)
                    }
                }
            }
        }
        Text {
            id: clock
            objectName: "clock"
            text: positions.clockOf(Math.floor(player.position / 1000))
            color: "#c9cfdb"; font.pixelSize: 14
        }
        Text {
            text: "/ " + positions.clockOf(Math.floor(player.duration / 1000))
            color: "#7d8597"; font.pixelSize: 14
        }
    }
    // Seeking: a click on the track below the picture.
    MouseArea {
        anchors.left: parent.left; anchors.right: parent.right
        anchors.bottom: parent.bottom; height: 8
        onClicked: if (player.duration > 0) player.seek(player.duration * mouse.x / width)
    }
}
