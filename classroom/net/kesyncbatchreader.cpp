#include "kesyncbatchreader.h"

namespace {
constexpr int kMaxDepth = 64;
}

bool KeSyncBatchReader::open(const QString &text, int offset)
{
    m_body = text;
    m_begin = m_p = m_body.constData() + qBound(0, offset, m_body.size());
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

bool KeSyncBatchReader::next(QString *command)
{
    if (m_done)
        return false;
    m_p = m_cursor;
    space();
    if (m_p < m_end && *m_p == QLatin1Char(']')) {
        m_done = true;
        return false;
    }
    if (m_p < m_end && *m_p == QLatin1Char(','))
        ++m_p, space();
    if (!string(command)) {
        m_done = true;
        return false;
    }
    m_cursor = m_p;
    return true;
}

void KeSyncBatchReader::space()
{
    while (m_p < m_end
        && (*m_p == QLatin1Char(' ') || *m_p == QLatin1Char('\n') || *m_p == QLatin1Char('\r')
            || *m_p == QLatin1Char('\t')))
        ++m_p;
}

// level 0: the message; level 1: its "content".
bool KeSyncBatchReader::object(int depth, int level)
{
    if (depth > kMaxDepth || m_p >= m_end || *m_p != QLatin1Char('{'))
        return false;
    ++m_p;
    space();
    if (m_p < m_end && *m_p == QLatin1Char('}')) {
        ++m_p;
        return true;
    }
    while (true) {
        QString key;
        space();
        if (!string(&key))
            return false;
        space();
        if (m_p >= m_end || *m_p != QLatin1Char(':'))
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
        if (level == 0 && (key == QLatin1String("domain") || key == QLatin1String("command")) && m_p < m_end
            && *m_p == QLatin1Char('"')) {
            if (!string(key == QLatin1String("domain") ? &m_domain : &m_command))
                return false;
        } else if (level == 0 && key == QLatin1String("content") && m_p < m_end && *m_p == QLatin1Char('{')) {
            if (!object(depth + 1, 1))
                return false;
        } else if (level == 1 && key == QLatin1String("state") && m_p < m_end && *m_p == QLatin1Char('"')) {
            if (!string(&m_state))
                return false;
        } else if (level == 1 && key == QLatin1String("commands")) {
            if (m_p >= m_end || *m_p != QLatin1Char('['))
                return false;
            ++m_p;
            m_commands = m_p;
            // Every element must be a string; checked without keeping them.
            space();
            if (m_p < m_end && *m_p == QLatin1Char(']')) {
                ++m_p;
            } else {
                while (true) {
                    space();
                    if (!string(nullptr))
                        return false;
                    space();
                    if (m_p < m_end && *m_p == QLatin1Char(',')) {
                        ++m_p;
                        continue;
                    }
                    if (m_p < m_end && *m_p == QLatin1Char(']')) {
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
        if (m_p < m_end && *m_p == QLatin1Char(',')) {
            ++m_p;
            continue;
        }
        if (m_p < m_end && *m_p == QLatin1Char('}')) {
            ++m_p;
            return true;
        }
        return false;
    }
}

bool KeSyncBatchReader::value(int depth)
{
    if (depth > kMaxDepth || m_p >= m_end)
        return false;
    const QChar c = *m_p;
    if (c == QLatin1Char('"'))
        return string(nullptr);
    if (c == QLatin1Char('{')) {
        // Any object below the content is only skipped.
        ++m_p;
        space();
        if (m_p < m_end && *m_p == QLatin1Char('}')) {
            ++m_p;
            return true;
        }
        while (true) {
            space();
            if (!string(nullptr))
                return false;
            space();
            if (m_p >= m_end || *m_p != QLatin1Char(':'))
                return false;
            ++m_p;
            space();
            if (!value(depth + 1))
                return false;
            space();
            if (m_p < m_end && *m_p == QLatin1Char(',')) {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == QLatin1Char('}')) {
                ++m_p;
                return true;
            }
            return false;
        }
    }
    if (c == QLatin1Char('[')) {
        ++m_p;
        space();
        if (m_p < m_end && *m_p == QLatin1Char(']')) {
            ++m_p;
            return true;
        }
        while (true) {
            space();
            if (!value(depth + 1))
                return false;
            space();
            if (m_p < m_end && *m_p == QLatin1Char(',')) {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == QLatin1Char(']')) {
                ++m_p;
                return true;
            }
            return false;
        }
    }
    if (c == QLatin1Char('t'))
        return literal("true");
    if (c == QLatin1Char('f'))
        return literal("false");
    if (c == QLatin1Char('n'))
        return literal("null");
    return number();
}

bool KeSyncBatchReader::literal(const char *word)
{
    for (; *word; ++word, ++m_p) {
        if (m_p >= m_end || *m_p != QLatin1Char(*word))
            return false;
    }
    return true;
}

bool KeSyncBatchReader::number()
{
    // The JSON grammar, strictly: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?,
    // and a value a double can hold, as Qt's parser requires. Anything
    // looser would take a text that the document path refuses.
    const QChar *start = m_p;
    const auto digits = [this] {
        const QChar *from = m_p;
        while (m_p < m_end && *m_p >= QLatin1Char('0') && *m_p <= QLatin1Char('9'))
            ++m_p;
        return m_p > from;
    };
    if (m_p < m_end && *m_p == QLatin1Char('-'))
        ++m_p;
    if (m_p < m_end && *m_p == QLatin1Char('0'))
        ++m_p;
    else if (!digits())
        return false;
    if (m_p < m_end && *m_p == QLatin1Char('.')) {
        ++m_p;
        if (!digits())
            return false;
    }
    if (m_p < m_end && (*m_p == QLatin1Char('e') || *m_p == QLatin1Char('E'))) {
        ++m_p;
        if (m_p < m_end && (*m_p == QLatin1Char('+') || *m_p == QLatin1Char('-')))
            ++m_p;
        if (!digits())
            return false;
    }
    bool ok = false;
    QString(start, int(m_p - start)).toDouble(&ok);
    return ok;
}

// A JSON string at m_p; decoded into out when out is given.
bool KeSyncBatchReader::string(QString *out)
{
    if (m_p >= m_end || *m_p != QLatin1Char('"'))
        return false;
    ++m_p;
    const QChar *start = m_p;
    // The common case has no escapes: one copy of the run.
    while (m_p < m_end && *m_p != QLatin1Char('"') && *m_p != QLatin1Char('\\')) {
        if (m_p->unicode() < 0x20)
            return false;
        ++m_p;
    }
    if (m_p >= m_end)
        return false;
    if (*m_p == QLatin1Char('"')) {
        if (out)
            *out = QString(start, int(m_p - start));
        ++m_p;
        return true;
    }
    QString decoded;
    if (out)
        decoded = QString(start, int(m_p - start));
    while (m_p < m_end && *m_p != QLatin1Char('"')) {
        QChar c = *m_p++;
        if (c.unicode() < 0x20)
            return false;
        if (c == QLatin1Char('\\')) {
            if (m_p >= m_end)
                return false;
            const char e = m_p->toLatin1();
            ++m_p;
            switch (e) {
            case '"':
                c = QLatin1Char('"');
                break;
            case '\\':
                c = QLatin1Char('\\');
                break;
            case '/':
                c = QLatin1Char('/');
                break;
            case 'b':
                c = QLatin1Char('\b');
                break;
            case 'f':
                c = QLatin1Char('\f');
                break;
            case 'n':
                c = QLatin1Char('\n');
                break;
            case 'r':
                c = QLatin1Char('\r');
                break;
            case 't':
                c = QLatin1Char('\t');
                break;
            case 'u': {
                if (m_end - m_p < 4)
                    return false;
                // Four hex digits exactly: the number reader would also take spaces and signs.
                for (int k = 0; k < 4; ++k) {
                    const QChar h = m_p[k];
                    if (!((h >= QLatin1Char('0') && h <= QLatin1Char('9'))
                            || (h >= QLatin1Char('a') && h <= QLatin1Char('f'))
                            || (h >= QLatin1Char('A') && h <= QLatin1Char('F'))))
                        return false;
                }
                bool ok = false;
                const ushort code = QString(m_p, 4).toUShort(&ok, 16);
                if (!ok)
                    return false;
                m_p += 4;
                c = QChar(code);
                break;
            }
            default:
                return false;
            }
        }
        if (out)
            decoded.append(c);
    }
    if (m_p >= m_end)
        return false;
    ++m_p;
    if (out)
        *out = decoded;
    return true;
}
