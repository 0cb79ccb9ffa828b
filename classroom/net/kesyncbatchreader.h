#pragma once

#include <QByteArray>
#include <QString>

#include <type_traits>

// Reads a "synchronize" message of the server one history command at a
// time, straight from its text. A recorded board arrives as one such message
// of tens of megabytes; building a JSON document of it first would hold the
// text several times over while the board is rebuilt.
//
// Text is the message as received: a QString from the socket, or the UTF-8
// bytes of a recorded board (read without a UTF-16 copy of the whole file).
template<typename Text> class KeSyncBatchReaderOf
{
public:
    using Char = std::conditional_t<std::is_same_v<Text, QString>, QChar, char>;

    // Checks the whole body: a JSON object whose "content" object has a
    // "commands" array of strings. False for any other shape or bad JSON;
    // the caller then takes the general path.
    bool open(const Text &text, int offset = 0);

    QString domain() const { return m_domain; }
    QString command() const { return m_command; }
    QString state() const { return m_state; }

    // The next command text; false after the last.
    bool next(QString *command);

private:
    bool at(char c) const;
    bool object(int depth, int level);
    bool value(int depth);
    bool string(QString *out);
    bool skipEscaped();
    bool escape(QChar *out);
    bool literal(const char *word);
    bool number();
    void space();

    const Char *m_begin = nullptr;
    const Char *m_p = nullptr;
    const Char *m_end = nullptr;
    const Char *m_commands = nullptr; // just after "[" of the commands array
    const Char *m_cursor = nullptr;
    bool m_done = true;
    unsigned m_seen = 0; // members already read, to refuse a second one of a name
    QString m_domain, m_command, m_state;
    Text m_body; // keeps the text alive while it is read
};

extern template class KeSyncBatchReaderOf<QString>;
extern template class KeSyncBatchReaderOf<QByteArray>;

using KeSyncBatchReader = KeSyncBatchReaderOf<QString>;
using KeUtf8SyncBatchReader = KeSyncBatchReaderOf<QByteArray>;
