/*
 * Reads the text that the system network programs print into plain values: ping summaries into
 * KePingResult, route tables into a default gateway address, and interface names and dotted
 * strings into yes/no answers or counts. The ping readers first find the packet counters and
 * reject contradictory ones through plausible(). They then look for round-trip times only after
 * the counters, so a result stays NoAnswer unless the times are found and read. anyPing tries the
 * Windows form first and falls back to the Linux one. The gateway readers walk the text line by
 * line and split each line on whitespace.
 */
#include "netparse.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace KeNetParse {

namespace {

// Gives -1 for text that is not an int (not digits, or too large), so a bad capture can be told
// from zero; callers reject negatives through plausible() or the time checks.
int toInt(const QString &digits)
{
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : -1;
}

// Counters that contradict each other mean the text is not a summary.
bool plausible(const KePingResult &r)
{
    // For example, sent 4 with received 5 fails, and so does a -1 from toInt in any counter.
    return r.sent > 0 && r.received >= 0 && r.lost >= 0 && r.lossPercent >= 0 && r.lossPercent <= 100
        && r.received <= r.sent && r.lost <= r.sent;
}

} // namespace

// Gives Failed when no summary matches or its counters disagree, NoAnswer for a consistent summary
// without readable times, and Answered when all three times read.
KePingResult windowsPing(const QString &text)
{
    // "Sent = 4, Received = 3, Lost = 1 (25% loss)," and
    // "已发送 = 4，已接收 = 3，丢失 = 1 (25% 丢失)，": three counters after "="
    // and the loss figure in brackets, whatever the words around them.
    static const QRegularExpression packets(
        QStringLiteral("=\\s*(\\d+)[^=\\d\\n]*=\\s*(\\d+)[^=\\d\\n]*=\\s*(\\d+)\\s*\\(\\s*(\\d+)\\s*%"));
    // "Minimum = 1ms, Maximum = 3ms, Average = 2ms" / "最短 = 1ms，最长 = 3ms，平均 = 2ms".
    static const QRegularExpression times(
        QStringLiteral("=\\s*(\\d+)\\s*ms[^=\\d\\n]*=\\s*(\\d+)\\s*ms[^=\\d\\n]*=\\s*(\\d+)\\s*ms"),
        QRegularExpression::CaseInsensitiveOption);

    KePingResult r;
    QRegularExpressionMatch last;
    // Every match is walked and only the last is kept, so when the text holds more than one
    // summary, the final one is read.
    auto it = packets.globalMatch(text);
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch())
        return r;
    r.sent = toInt(last.captured(1));
    r.received = toInt(last.captured(2));
    r.lost = toInt(last.captured(3));
    r.lossPercent = toInt(last.captured(4));
    // Windows prints the lost count itself, so the three counters must add up. Sent 4, received 3,
    // lost 1 passes; 4, 3, 2 gives a default Failed result.
    if (!plausible(r) || r.received + r.lost != r.sent)
        return KePingResult();

    r.status = KePingResult::NoAnswer;
    // Times are searched only after the counters' match, so a times-like line before the summary
    // is never read.
    const QRegularExpressionMatch t = times.match(text, last.capturedEnd());
    if (t.hasMatch() && r.received > 0) {
        r.minMs = toInt(t.captured(1));
        r.maxMs = toInt(t.captured(2));
        r.averageMs = toInt(t.captured(3));
        // A time too large for int comes back as -1 and leaves the status at NoAnswer, while the
        // counters stay filled in.
        if (r.minMs >= 0 && r.maxMs >= 0 && r.averageMs >= 0)
            r.status = KePingResult::Answered;
    }
    return r;
}

// Reads the first packet line. The lost count is derived, because the line may carry "+N errors"
// in place of a lost figure.
KePingResult linuxPing(const QString &text)
{
    // "4 packets transmitted, 3 received, +1 errors, 25% packet loss, time 3004ms"
    // (busybox: "4 packets transmitted, 3 packets received, 25% packet loss").
    static const QRegularExpression packets(
        QStringLiteral("(\\d+) packets transmitted, (\\d+) (?:packets )?received[^\\n]*?([\\d.]+)% packet loss"));
    // "rtt min/avg/max/mdev = 0.082/0.102/0.122/0.020 ms" (busybox: "round-trip min/avg/max = ...").
    static const QRegularExpression times(
        QStringLiteral("(?:rtt|round-trip) min/avg/max(?:/mdev)? = ([\\d.]+)/([\\d.]+)/([\\d.]+)"));

    KePingResult r;
    const QRegularExpressionMatch p = packets.match(text);
    if (!p.hasMatch())
        return r;
    r.sent = toInt(p.captured(1));
    r.received = toInt(p.captured(2));
    bool ok = false;
    const double loss = p.captured(3).toDouble(&ok);
    if (!ok)
        return KePingResult();
    // The loss may have decimals: "33.3333% packet loss" for 1 of 3 lost rounds to 33.
    r.lossPercent = qRound(loss);
    // For example, 4 transmitted and 3 received gives lost 1. Received above transmitted gives a
    // negative lost, which plausible() rejects.
    r.lost = r.sent - r.received;
    if (!plausible(r))
        return KePingResult();

    r.status = KePingResult::NoAnswer;
    const QRegularExpressionMatch t = times.match(text, p.capturedEnd());
    if (t.hasMatch() && r.received > 0) {
        bool okMin = false, okAvg = false, okMax = false;
        const double mn = t.captured(1).toDouble(&okMin);
        const double avg = t.captured(2).toDouble(&okAvg);
        const double mx = t.captured(3).toDouble(&okMax);
        // Times are rounded to whole ms, so 0.102 becomes 0 and 1.5 becomes 2. The bound on the
        // maximum keeps its rounding within int range.
        if (okMin && okAvg && okMax && mn >= 0 && avg >= 0 && mx >= 0 && mx < 1e9) {
            r.minMs = qRound(mn);
            r.averageMs = qRound(avg);
            r.maxMs = qRound(mx);
            r.status = KePingResult::Answered;
        }
    }
    return r;
}

KePingResult anyPing(const QString &text)
{
    const KePingResult r = windowsPing(text);
    // The Linux reader runs only when the Windows one gives Failed, that is, no summary or a
    // contradictory one.
    return r.status != KePingResult::Failed ? r : linuxPing(text);
}

QString windowsDefaultGateway(const QString &routePrint)
{
    // Active routes have five columns: destination, mask, gateway, interface,
    // metric. The persistent list has four and may name a gateway that is not
    // in use, so it is passed over; so are "On-link" / "在链路上" gateways.
    const QStringList lines = routePrint.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // simplified() folds runs of spaces and tabs and drops the trailing '\r' of CRLF lines, so
        // the columns split cleanly.
        const QStringList f = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 5 || f.at(0) != QLatin1String("0.0.0.0"))
            continue;
        if (f.at(1) != QLatin1String("0.0.0.0") && f.at(1) != QLatin1String("128.0.0.0"))
            continue;
        // Requiring an address in the interface column also skips "On-link" gateways.
        if (isIPv4(f.at(2)) && isIPv4(f.at(3)))
            return f.at(2);
    }
    return QString();
}

QString linuxDefaultGateway(const QString &procNetRoute, QString *interfaceName)
{
    constexpr uint kUp = 0x1, kGateway = 0x2;
    QString best, bestIface;
    // -1 means no route has been found yet. A later route replaces the kept one only with a
    // strictly lower metric, so on a tie the first listed route wins.
    qint64 bestMetric = -1;
    const QStringList lines = procNetRoute.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList f = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 8)
            continue;
        bool okDest = false, okGw = false, okFlags = false, okMetric = false, okMask = false;
        const uint dest = f.at(1).toUInt(&okDest, 16);
        const uint gw = f.at(2).toUInt(&okGw, 16);
        const uint flags = f.at(3).toUInt(&okFlags, 16);
        const qint64 metric = f.at(6).toLongLong(&okMetric);
        const uint mask = f.at(7).toUInt(&okMask, 16);
        if (!okDest || !okGw || !okFlags || !okMetric || !okMask)
            continue; // the header line, or garbage
        // A default route has destination and mask 0, both the up and gateway flags, and a
        // non-zero gateway.
        if (dest != 0 || mask != 0 || (flags & (kUp | kGateway)) != (kUp | kGateway) || gw == 0)
            continue;
        if (bestMetric >= 0 && metric >= bestMetric)
            continue;
        // The kernel prints the address as the number its bytes make in
        // memory, so the host's byte order gives the dotted parts back.
        uchar b[4];
        // For example, "0101A8C0" reads as 0x0101A8C0, which a little-endian host stores as C0 A8
        // 01 01, giving 192.168.1.1.
        qToUnaligned<quint32>(gw, b);
        best = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        bestIface = f.at(0);
        bestMetric = metric;
    }
    // Written even when no route qualified; it then receives an empty string.
    if (interfaceName)
        *interfaceName = bestIface;
    return best;
}

bool isWirelessName(const QString &interfaceName)
{
    static const char *const kMarks[] = { "wireless", "wi-fi", "wifi", "wlan", "802.11" };
    // Lower-casing lets "Wi-Fi" and "WLAN" match the lower-case marks.
    const QString name = interfaceName.toLower();
    for (const char *mark : kMarks) {
        if (name.contains(QLatin1String(mark)))
            return true;
    }
    return name.contains(QStringLiteral("无线"));
}

bool isIPv4(const QString &text, int parts[4])
{
    const QStringList p = text.split(QLatin1Char('.'));
    if (p.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const QString &s = p.at(i);
        // Empty parts, as in "1..2.3", and parts over three characters fail. Only ASCII digits
        // pass, so "+1" and " 1" fail.
        if (s.isEmpty() || s.size() > 3)
            return false;
        for (const QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        values[i] = s.toInt();
        // Leading zeros pass: "010" reads as 10.
        if (values[i] > 255)
            return false;
    }
    // parts is written only on success, so a failed check leaves the caller's array untouched.
    if (parts) {
        for (int i = 0; i < 4; ++i)
            parts[i] = values[i];
    }
    return true;
}

int commonLeadingParts(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    int n = 0;
    while (n < pa.size() && n < pb.size() && n < 4 && !pa.at(n).isEmpty() && pa.at(n) == pb.at(n))
        ++n;
    return n;
}

} // namespace KeNetParse
