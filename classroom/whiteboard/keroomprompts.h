#pragma once

#include <QStringList>

// What the UI is told about a room event: the handler's event codes become
// the prompt texts of the board's sigPromptInterface, depending on whether
// the lesson has started and whether this user was admitted. Data, so the
// vocabulary can be read (and tested) in one place.
class KeRoomPrompts
{
public:
    struct Row
    {
        int code;
        // Comma-separated prompts for a started lesson, for an admitted user
        // before the start, and for anyone else; "" for none.
        const char *started;
        const char *admitted;
        const char *otherwise;
    };

    // The prompts of one event, in order; empty for codes without any.
    static QStringList prompts(int code, bool lessonStarted, bool admitted);
    // Event 6 (the teacher lets this user in) is answered on the wire before
    // its prompt is shown.
    static bool answersEntry(int code) { return code == 6; }
    static const Row *table(int *size);
};
