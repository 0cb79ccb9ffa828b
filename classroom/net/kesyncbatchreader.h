#pragma once

#include <QString>

// Reads a "synchronize" message of the server one history command at a
// time, straight from its text. A recorded board arrives as one such message
// of tens of megabytes; building a JSON document of it first would hold the
// text several times over while the board is rebuilt.
class KeSyncBatchReader
{
public:
    // Checks the whole body: a JSON object whose "content" object has a
    // "commands" array of strings. False for any other shape or bad JSON;
    // the caller then takes the general path.
    bool open(const QString &text, int offset = 0);

    QString domain() const { return m_domain; }
    QString command() const { return m_command; }
    QString state() const { return m_state; }

    // The next command text; false after the last.
    bool next(QString *command);

private:
    bool object(int depth, int level);
    bool value(int depth);
    bool string(QString *out);
    bool literal(const char *word);
    bool number();
    void space();

    const QChar *m_begin = nullptr;
    const QChar *m_p = nullptr;
    const QChar *m_end = nullptr;
    const QChar *m_commands = nullptr; // just after "[" of the commands array
    const QChar *m_cursor = nullptr;
    bool m_done = true;
    bool m_inContent = false;
    unsigned m_seen = 0; // members already read, to refuse a second one of a name
    QString m_domain, m_command, m_state;
    QString m_body; // keeps the text alive while it is read
};
