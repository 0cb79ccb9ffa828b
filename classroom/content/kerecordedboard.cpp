/*
 * Turns a recorded board file into one synchronize message. The message is a fixed prefix, then
 * each line containing "domain" as a JSON string "index#line" separated by commas, then a fixed
 * suffix. Indexes count every line of the file, so skipped lines leave gaps in the numbering.
 * Lines with "version:" go to the old-layout setting as they are met, and all other lines are
 * dropped. appendJsonString escapes quotes, backslashes and control bytes, and checks every byte
 * of 0x80 or above as UTF-8.
 */
#include "kerecordedboard.h"

#include <keoldlayout.h>

#include <QByteArrayMatcher>
#include <QString>

namespace {

const char kPrefix[] = "16#{10002487:1522720677947}#{\"domain\":\"server\",\"command\":\"synchronize\","
                       "\"content\":{\"state\":\"complete\",\"commands\":[";
const char kSuffix[] = "]}}";

// Length of the well-formed UTF-8 sequence at p, 0 when there is none.
int utf8Length(const char *p, const char *end)
{
    const auto at = [p](int i) {
        return static_cast<unsigned char>(p[i]);
    };
    const auto continuation = [](unsigned char b) {
        return b >= 0x80 && b <= 0xbf;
    };
    const unsigned char c = at(0);
    int length = 0;
    // The narrowed ranges for the second byte reject overlong forms (after E0 or F0), surrogates
    // (after ED) and code points above U+10FFFF (after F4).
    unsigned char low = 0x80, high = 0xbf; // range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed.
    if (end - p < length || at(1) < low || at(1) > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!continuation(at(i)))
            return 0;
    }
    return length;
}

} // namespace

QByteArray KeRecordedBoard::emptyFrame()
{
    return QByteArray(kPrefix) + kSuffix;
}

void KeRecordedBoard::appendJsonString(QByteArray &out, const char *text, int size)
{
    static const char kHex[] = "0123456789abcdef";
    // Bytes from run up to p are copied in one append just before each replacement, and once more
    // at the end.
    const char *run = text; // bytes taken as they are, copied in one go
    const char *end = text + size;
    for (const char *p = text; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // Well-formed UTF-8 goes as it is; anything else becomes U+FFFD,
            // so the message stays UTF-8 for every reader.
            const int length = utf8Length(p, end);
            if (length > 0) {
                // This skips the continuation bytes; the loop's ++p then moves past the sequence.
                p += length - 1;
                continue;
            }
            out.append(run, int(p - run));
            run = p + 1;
            // Each bad byte becomes its own replacement character, so "\xff\xfe" turns into two
            // U+FFFD.
            out.append("\xEF\xBF\xBD", 3);
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, int(p - run));
        run = p + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char escaped[] = { '\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15] };
            out.append(escaped, 6);
        }
        }
    }
    // This copies the untouched tail after the last escape, or the whole text when nothing needed
    // escaping.
    out.append(run, int(end - run));
}

QByteArray KeRecordedBoard::toSynchronizeFrame(const QByteArray &file)
{
    static const QByteArrayMatcher domain(QByteArrayLiteral("domain"));
    QByteArray out;
    // Quotes are the only common escape; a tenth more holds a typical board.
    out.reserve(int(sizeof(kPrefix)) + file.size() + file.size() / 10 + 64);
    out.append(kPrefix);
    const char *data = file.constData();
    const int size = file.size();
    bool first = true;
    int index = 0;
    int start = 0;
    while (true) {
        const int newline = file.indexOf('\n', start);
        const int lineEnd = newline < 0 ? size : newline;
        int end = lineEnd;
        // This drops the "\r" of a "\r\n" ending, so CRLF files give the same frames as LF files.
        if (end > start && data[end - 1] == '\r')
            --end;
        // The line shares the file's bytes without copying, so it is only valid while file is
        // alive.
        const QByteArray line = QByteArray::fromRawData(data + start, end - start);
        // Any line with "domain" anywhere in it counts as a frame. This test runs before the
        // version test, so such a line is never taken as a version line.
        if (domain.indexIn(line) >= 0) {
            if (!first)
                out.append(',');
            first = false;
            out.append('"');
            out.append(QByteArray::number(index));
            out.append('#');
            appendJsonString(out, line.constData(), line.size());
            out.append('"');
        } else if (line.contains("version:")) {
            KeOldLayout::applyVersionLine(QString::fromUtf8(line));
        }
        // The index counts version lines and blank lines as well. For example,
        // "version:x\n{a}#{..domain..}\n" numbers its one frame as 1.
        ++index;
        // A file that ends in "\n" gives one last empty line, which is counted but not emitted.
        if (newline < 0)
            break;
        start = newline + 1;
    }
    out.append(kSuffix);
    return out;
}
