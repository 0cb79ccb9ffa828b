#include "kesyncbatchreader.h"

#include <algorithm>

namespace {

constexpr int kMaxDepth = 64;

inline ushort unit(QChar c)
{
    return c.unicode();
}

inline ushort unit(char c)
{
    return static_cast<uchar>(c);
}

// A run of text without escapes. Bytes that are not UTF-8 become U+FFFD, as
// the JSON parser would refuse them and the board cannot draw them anyway.
inline QString run(const QChar *start, int size)
{
    return QString(start, size);
}

inline QString run(const char *start, int size)
{
    return QString::fromUtf8(start, size);
}

// The end of a run without escapes: the first quote, backslash or control
// character from p on, or end.
template<typename Char> inline const Char *runEnd(const Char *p, const Char *end)
{
    for (; p < end; ++p) {
        const ushort u = unit(*p);
        if (u == '"' || u == '\\' || u < 0x20)
            break;
    }
    return p;
}

// Writes decoded text into a string sized beforehand; grows it only if a
// run decodes longer than it came, which UTF-8 never does.
class Writer
{
public:
    explicit Writer(int size)
        : m_text(size, Qt::Uninitialized)
        , m_w(m_text.data())
    { }

    void put(QChar c)
    {
        room(1);
        *m_w++ = c;
    }

    void put(const QChar *from, const QChar *end)
    {
        room(int(end - from));
        m_w = std::copy(from, end, m_w);
    }

    void put(const char *from, const char *end)
    {
        const char *p = from;
        while (p < end && static_cast<uchar>(*p) < 0x80)
            ++p;
        if (p == end) {
            room(int(end - from));
            for (; from < end; ++from)
                *m_w++ = QLatin1Char(*from);
        } else {
            // Decoded as one run, as the JSON parser would see it.
            const QString wide = run(from, int(end - from));
            put(wide.constBegin(), wide.constEnd());
        }
    }

    QString take()
    {
        m_text.truncate(int(m_w - m_text.constData()));
        return std::move(m_text);
    }

private:
    void room(int n)
    {
        const int at = int(m_w - m_text.constData());
        if (at + n > m_text.size()) {
            m_text.resize(at + n);
            m_w = m_text.data() + at;
        }
    }

    QString m_text;
    QChar *m_w;
};

inline int hexDigit(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

template<typename Text> bool KeSyncBatchReaderOf<Text>::at(char c) const
{
    return m_p < m_end && unit(*m_p) == static_cast<uchar>(c);
}

template<typename Text> bool KeSyncBatchReaderOf<Text>::open(const Text &text, int offset)
{
    m_body = text;
    m_begin = m_p = m_body.constData() + qBound(0, offset, int(m_body.size()));
    m_end = m_body.constData() + m_body.size();
    m_commands = nullptr;
    m_seen = 0;
    m_domain.clear();
    m_command.clear();
    m_state.clear();
    m_done = true;
    space();
    if (!object(0, 0))
        return false;
    space();
    if (m_p != m_end || !m_commands)
        return false;
    m_cursor = m_commands;
    m_done = false;
    return true;
}

template<typename Text> bool KeSyncBatchReaderOf<Text>::next(QString *command)
{
    if (m_done)
        return false;
    m_p = m_cursor;
    space();
    if (at(']')) {
        m_done = true;
        return false;
    }
    if (at(','))
        ++m_p, space();
    if (!string(command)) {
        m_done = true;
        return false;
    }
    m_cursor = m_p;
    return true;
}

template<typename Text> void KeSyncBatchReaderOf<Text>::space()
{
    while (at(' ') || at('\n') || at('\r') || at('\t'))
        ++m_p;
}

// level 0: the message; level 1: its "content".
template<typename Text> bool KeSyncBatchReaderOf<Text>::object(int depth, int level)
{
    if (depth > kMaxDepth || !at('{'))
        return false;
    ++m_p;
    space();
    if (at('}')) {
        ++m_p;
        return true;
    }
    while (true) {
        QString key;
        space();
        if (!string(&key))
            return false;
        space();
        if (!at(':'))
            return false;
        ++m_p;
        space();
        // A member the reader looks at, named twice: the document keeps the
        // first, so rather than guess, the general path takes such a text.
        static const char *const watched[2][3] = { { "domain", "command", "content" }, { "state", "commands", "" } };
        if (level <= 1) {
            for (int i = 0; i < 3; ++i) {
                if (*watched[level][i] && key == QLatin1String(watched[level][i])) {
                    const unsigned bit = 1u << (level * 3 + i);
                    if (m_seen & bit)
                        return false;
                    m_seen |= bit;
                }
            }
        }
        if (level == 0 && (key == QLatin1String("domain") || key == QLatin1String("command")) && at('"')) {
            if (!string(key == QLatin1String("domain") ? &m_domain : &m_command))
                return false;
        } else if (level == 0 && key == QLatin1String("content") && at('{')) {
            if (!object(depth + 1, 1))
                return false;
        } else if (level == 1 && key == QLatin1String("state") && at('"')) {
            if (!string(&m_state))
                return false;
        } else if (level == 1 && key == QLatin1String("commands")) {
            if (!at('['))
                return false;
            ++m_p;
            m_commands = m_p;
            // Every element must be a string; checked without keeping them.
            space();
            if (at(']')) {
                ++m_p;
            } else {
                while (true) {
                    space();
                    if (!string(nullptr))
                        return false;
                    space();
                    if (at(',')) {
                        ++m_p;
                        continue;
                    }
                    if (at(']')) {
                        ++m_p;
                        break;
                    }
                    return false;
                }
            }
        } else if (!value(depth + 1)) {
            return false;
        }
        space();
        if (at(',')) {
            ++m_p;
            continue;
        }
        if (at('}')) {
            ++m_p;
            return true;
        }
        return false;
    }
}

template<typename Text> bool KeSyncBatchReaderOf<Text>::value(int depth)
{
    if (depth > kMaxDepth || m_p >= m_end)
        return false;
    if (at('"'))
        return string(nullptr);
    if (at('{')) {
        // Any object below the content is only skipped.
        ++m_p;
        space();
        if (at('}')) {
            ++m_p;
            return true;
        }
        while (true) {
            space();
            if (!string(nullptr))
                return false;
            space();
            if (!at(':'))
                return false;
            ++m_p;
            space();
            if (!value(depth + 1))
                return false;
            space();
            if (at(',')) {
                ++m_p;
                continue;
            }
            if (at('}')) {
                ++m_p;
                return true;
            }
            return false;
        }
    }
    if (at('[')) {
        ++m_p;
        space();
        if (at(']')) {
            ++m_p;
            return true;
        }
        while (true) {
            space();
            if (!value(depth + 1))
                return false;
            space();
            if (at(',')) {
                ++m_p;
                continue;
            }
            if (at(']')) {
                ++m_p;
                return true;
            }
            return false;
        }
    }
    if (at('t'))
        return literal("true");
    if (at('f'))
        return literal("false");
    if (at('n'))
        return literal("null");
    return number();
}

template<typename Text> bool KeSyncBatchReaderOf<Text>::literal(const char *word)
{
    for (; *word; ++word, ++m_p) {
        if (!at(*word))
            return false;
    }
    return true;
}

template<typename Text> bool KeSyncBatchReaderOf<Text>::number()
{
    // The JSON grammar, strictly: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?,
    // and a value a double can hold, as Qt's parser requires. Anything
    // looser would take a text that the document path refuses.
    const Char *start = m_p;
    const auto digits = [this] {
        const Char *from = m_p;
        while (m_p < m_end && unit(*m_p) >= '0' && unit(*m_p) <= '9')
            ++m_p;
        return m_p > from;
    };
    if (at('-'))
        ++m_p;
    if (at('0'))
        ++m_p;
    else if (!digits())
        return false;
    if (at('.')) {
        ++m_p;
        if (!digits())
            return false;
    }
    if (at('e') || at('E')) {
        ++m_p;
        if (at('+') || at('-'))
            ++m_p;
        if (!digits())
            return false;
    }
    bool ok = false;
    run(start, int(m_p - start)).toDouble(&ok);
    return ok;
}

// The escape after a backslash at m_p.
template<typename Text> bool KeSyncBatchReaderOf<Text>::escape(QChar *out)
{
    if (m_p >= m_end)
        return false;
    const ushort e = unit(*m_p++);
    switch (e) {
    case '"':
    case '\\':
    case '/':
        *out = QChar(e);
        return true;
    case 'b':
        *out = QLatin1Char('\b');
        return true;
    case 'f':
        *out = QLatin1Char('\f');
        return true;
    case 'n':
        *out = QLatin1Char('\n');
        return true;
    case 'r':
        *out = QLatin1Char('\r');
        return true;
    case 't':
        *out = QLatin1Char('\t');
        return true;
    case 'u': {
        if (m_end - m_p < 4)
            return false;
        ushort code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(unit(*m_p++));
            if (digit < 0)
                return false;
            code = ushort(code << 4 | digit);
        }
        *out = QChar(code);
        return true;
    }
    default:
        return false;
    }
}

// A JSON string at m_p; decoded into out when out is given.
template<typename Text> bool KeSyncBatchReaderOf<Text>::string(QString *out)
{
    if (!at('"'))
        return false;
    ++m_p;
    // The common command has no escape at all: one copy of the run.
    const Char *start = m_p;
    m_p = runEnd(m_p, m_end);
    if (m_p >= m_end || unit(*m_p) < 0x20)
        return false;
    if (at('"')) {
        if (out)
            *out = run(start, int(m_p - start));
        ++m_p;
        return true;
    }
    if (!out)
        return skipEscaped();
    // A command inside the batch has every quote of its own JSON escaped.
    // The decoded text is never longer than the raw one (an escape or a
    // UTF-8 sequence gives at most as many UTF-16 units as it has units), so
    // it is written into one block of that size.
    const Char *const rest = m_p;
    if (!skipEscaped())
        return false;
    const Char *const closing = m_p - 1;
    Writer decoded(int(closing - start));
    decoded.put(start, rest);
    m_p = rest;
    while (m_p < closing) {
        ++m_p; // the backslash
        const ushort e = unit(*m_p);
        QChar c(e);
        if (e == '"' || e == '\\' || e == '/')
            ++m_p;
        else
            escape(&c); // checked above
        decoded.put(c);
        const Char *from = m_p;
        m_p = runEnd(m_p, closing);
        decoded.put(from, m_p);
    }
    m_p = closing + 1;
    *out = decoded.take();
    return true;
}

// The rest of a string from an escape at m_p, checked, up to just after its
// closing quote.
template<typename Text> bool KeSyncBatchReaderOf<Text>::skipEscaped()
{
    while (true) {
        m_p = runEnd(m_p, m_end);
        if (m_p >= m_end || unit(*m_p) < 0x20)
            return false;
        if (at('"'))
            break;
        ++m_p; // the backslash
        // Quotes and backslashes are most of them: the rest are checked in full.
        if (at('"') || at('\\') || at('/')) {
            ++m_p;
            continue;
        }
        QChar c;
        if (!escape(&c))
            return false;
    }
    ++m_p;
    return true;
}

template class KeSyncBatchReaderOf<QString>;
template class KeSyncBatchReaderOf<QByteArray>;
