import QtQuick 2.15
import QtMultimedia 5.15
import "js/Files.js" as Files

// Audio and video of the cloud disk, played from the media folder. It starts
// paused; the last position of each file is kept while the window lives.
Rectangle {
    id: player
    objectName: "playerView"
    visible: false
    color: "#10151f"
    radius: large ? 0 : 6

    property size fullSize
    property size smallSize
    property bool large: false
    property string fileName
    property string fileId
    property string address
    property bool audio: false
    property var savedSeconds: ({})
    property int pendingSeek: 0
    property alias video: video

    width: large ? fullSize.width : smallSize.width
    height: large ? fullSize.height : smallSize.height
    // Centred in the window (the loader that holds it sits at its corner).
    x: (fullSize.width - width) / 2
    y: (fullSize.height - height) / 2

    function open(source, name, startSeconds, id, url, isAudio) {
        video.stop()
        fileName = name
        fileId = id
        address = url
        audio = isAudio
        var saved = savedSeconds[name]
        pendingSeek = 1000 * (saved !== undefined ? saved : startSeconds)
        video.source = source
        visible = true
    }
    function close() {
        video.stop()
        visible = false
    }
    function toggle() {
        if (video.playbackState === MediaPlayer.PlayingState)
            video.pause()
        else
            video.play()
    }

    MouseArea { anchors.fill: parent }

    Video {
        id: video
        objectName: "video"
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: controls.top }
        autoPlay: false
        fillMode: VideoOutput.PreserveAspectFit
        notifyInterval: 250
        // The saved position is sought once the media can seek, and again
        // when playing starts if the first seek did not hold.
        onStatusChanged: {
            if ((status === MediaPlayer.Loaded || status === MediaPlayer.Buffered) && player.pendingSeek > 0) {
                seek(player.pendingSeek)
            } else if (status === MediaPlayer.EndOfMedia) {
                player.savedSeconds[player.fileName] = 0
                player.pendingSeek = 0
                stop()
                seek(0)
            }
        }
        onPlaybackStateChanged: {
            if (playbackState === MediaPlayer.PlayingState && player.pendingSeek > 0)
                seek(player.pendingSeek)
        }
        onPositionChanged: {
            if (player.pendingSeek > 0) {
                if (position < player.pendingSeek - 500)
                    return
                player.pendingSeek = 0
            }
            if (player.fileName !== "" && status !== MediaPlayer.EndOfMedia && position > 0)
                player.savedSeconds[player.fileName] = Math.floor(position / 1000)
        }
    }

    Image {
        objectName: "audioPicture"
        anchors.centerIn: video
        visible: player.audio
        width: Math.min(video.width, video.height) * 0.6; height: width
        fillMode: Image.PreserveAspectFit
        source: "qrc:/images/ico_mp3.png"
    }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: uy(40)
        color: "#1f2a3d"
        radius: player.radius
        Text {
            objectName: "playerTitle"
            anchors { left: parent.left; leftMargin: ux(14); right: sizeButton.left; rightMargin: ux(10)
                      verticalCenter: parent.verticalCenter }
            text: player.fileName
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: uy(15)
        }
        Rectangle {
            id: sizeButton
            objectName: "sizeButton"
            anchors { right: closeButton.left; rightMargin: ux(6); verticalCenter: parent.verticalCenter }
            width: uy(26); height: uy(26)
            color: "transparent"
            border.color: "white"
            border.width: 2
            radius: 3
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * (player.large ? 0.35 : 0.6); height: width
                color: "white"
            }
            MouseArea { anchors.fill: parent; onClicked: player.large = !player.large }
        }
        CloseButton {
            id: closeButton
            objectName: "playerCloseButton"
            anchors { right: parent.right; rightMargin: ux(8); verticalCenter: parent.verticalCenter }
            size: uy(28)
            onClicked: player.close()
        }
    }

    Rectangle {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: uy(52)
        color: "#1f2a3d"
        radius: player.radius

        Rectangle {
            id: playButton
            objectName: "playButton"
            anchors { left: parent.left; leftMargin: ux(14); verticalCenter: parent.verticalCenter }
            width: uy(32); height: uy(32); radius: width / 2
            color: "#2f6fed"
            readonly property bool playing: video.playbackState === MediaPlayer.PlayingState
            // A triangle to play, two bars to pause.
            Canvas {
                anchors.fill: parent
                property bool playing: playButton.playing
                onPlayingChanged: requestPaint()
                onPaint: {
                    var c = getContext("2d")
                    c.reset()
                    c.fillStyle = "white"
                    var w = width, h = height
                    if (playing) {
                        c.fillRect(w * 0.33, h * 0.3, w * 0.12, h * 0.4)
                        c.fillRect(w * 0.55, h * 0.3, w * 0.12, h * 0.4)
                    } else {
                        c.beginPath(); c.moveTo(w * 0.38, h * 0.28); c.lineTo(w * 0.72, h * 0.5)
                        c.lineTo(w * 0.38, h * 0.72); c.closePath(); c.fill()
                    }
                }
            }
            MouseArea { anchors.fill: parent; onClicked: player.toggle() }
        }

        Text {
            id: positionText
            objectName: "positionText"
            anchors { left: playButton.right; leftMargin: ux(12); verticalCenter: parent.verticalCenter }
            text: Files.clock(video.position)
            color: "white"
            font.pixelSize: uy(13)
        }

        Item {
            id: slider
            objectName: "positionSlider"
            anchors { left: positionText.right; leftMargin: ux(12); right: durationText.left; rightMargin: ux(12)
                      verticalCenter: parent.verticalCenter }
            height: uy(20)
            readonly property real ratio: video.duration > 0 ? Math.min(1, video.position / video.duration) : 0
            Rectangle {
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                height: 4; radius: 2; color: "#4a5568"
            }
            Rectangle {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                width: parent.width * slider.ratio
                height: 4; radius: 2; color: "#2f6fed"
            }
            Rectangle {
                x: parent.width * slider.ratio - width / 2
                anchors.verticalCenter: parent.verticalCenter
                width: uy(14); height: width; radius: width / 2
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                function seekTo(mx) {
                    if (video.duration > 0)
                        video.seek(Math.max(0, Math.min(1, mx / width)) * video.duration)
                }
                onPressed: seekTo(mouse.x)
                onPositionChanged: seekTo(mouse.x)
            }
        }

        Text {
            id: durationText
            objectName: "durationText"
            anchors { right: parent.right; rightMargin: ux(14); verticalCenter: parent.verticalCenter }
            text: Files.clock(video.duration)
            color: "white"
            font.pixelSize: uy(13)
        }
    }
}
