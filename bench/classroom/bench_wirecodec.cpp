// The room protocol's codec against the floor of plain Base64 on the same
// bytes: encode plus decode of one message for TCP and UDP, and a long line
// arriving in 4 KB reads. Run: build/bench/bench_wirecodec
#include <ketcplinebuffer.h>
#include <kewirecodec.h>

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// A message of about n UTF-8 bytes that looks like board traffic.
QString message(int n)
{
    const QString unit = QStringLiteral(
        "{\"domain\":\"draw\",\"command\":\"trail\",\"content\":{\"pageIndex\":\"3\",\"pts\":\"0.125000,0.500000\"}}");
    QString text = QStringLiteral("12#");
    while (text.size() < n)
        text += unit;
    text.truncate(n);
    return text;
}

void tcpRoundTrip(benchmark::State &state)
{
    const KeWireCodec codec;
    const QString text = message(int(state.range(0)));
    KeTcpLineBuffer buffer(codec);
    for (auto _ : state) {
        const QByteArray line = codec.encodeTcp(text);
        // The server's lines carry no "AES"; feed the rest as one read.
        const QStringList got = buffer.feed(QByteArray::fromRawData(line.constData() + 3, line.size() - 3));
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void udpRoundTrip(benchmark::State &state)
{
    const KeWireCodec codec;
    const QString text = message(int(state.range(0)));
    const QString room = QStringLiteral("900000506"), lesson = QStringLiteral("299914");
    for (auto _ : state) {
        const QByteArray datagram = codec.encodeUdp(text, room, lesson);
        const QStringList got = codec.scanUdpRecords(datagram);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The floor: Base64 out and back of the same number of bytes.
void base64RoundTrip(benchmark::State &state)
{
    const QByteArray bytes = message(int(state.range(0))).toUtf8();
    for (auto _ : state) {
        const QByteArray encoded = bytes.toBase64();
        const QByteArray decoded = QByteArray::fromBase64(encoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One line of n bytes arriving in 4 KB reads: the cost must grow with n, not n².
void longLineIn4kReads(benchmark::State &state)
{
    const KeWireCodec codec;
    const int n = int(state.range(0));
    // Base64 text of about n bytes plus its line feed, as the server sends it.
    QByteArray line = codec.encodeTcp(message(n / 4 * 3)).mid(3);
    for (auto _ : state) {
        KeTcpLineBuffer buffer(codec);
        int delivered = 0;
        for (int at = 0; at < line.size(); at += 4096)
            delivered
                += buffer.feed(QByteArray::fromRawData(line.constData() + at, std::min(4096, line.size() - at))).size();
        if (delivered != 1)
            state.SkipWithError("the line was not delivered");
    }
    state.SetComplexityN(line.size());
    state.SetBytesProcessed(state.iterations() * line.size());
}

} // namespace

BENCHMARK(tcpRoundTrip)->Arg(200)->Arg(4096)->Arg(1 << 20);
BENCHMARK(base64RoundTrip)->Arg(200)->Arg(4096)->Arg(1 << 20)->Arg(KeWireCodec::kMaxUdpText);
BENCHMARK(udpRoundTrip)->Arg(200)->Arg(4096)->Arg(KeWireCodec::kMaxUdpText);
BENCHMARK(longLineIn4kReads)->Arg(1 << 20)->Arg(2 << 20)->Arg(5 << 20)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
