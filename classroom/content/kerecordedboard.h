#pragma once

#include <QByteArray>

// A lesson's recorded board as the board replays it. The stored file holds
// one recorded frame per line ("{sender:time}#body") between version lines;
// the board takes it as one "synchronize" message of the server whose
// commands are those frames, numbered by their line.
class KeRecordedBoard
{
public:
    // The synchronize message with no commands: what the board replays when
    // there is no recorded board.
    static QByteArray emptyFrame();

    // The file (UTF-8 text) as one synchronize message, UTF-8. Every recorded
    // frame goes in as a JSON string, so quotes, backslashes and any other
    // text of the line come back out of the board's reader unchanged. A line
    // end may be "\n" or "\r\n". Version lines set or clear the old-layout
    // flag as they come.
    static QByteArray toSynchronizeFrame(const QByteArray &file);

    // Appends text to out as the inside of a JSON string.
    static void appendJsonString(QByteArray &out, const char *text, int size);
};
