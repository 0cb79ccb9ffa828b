// The voice pieces of a recording the lesson player reads: any bytes as the
// start of a file of the same size and of a much larger one, and as a file
// in a recording's folder.
#include "fuzzquiet.h"

#include <kevoicefiles.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {
QString g_folder;

void check(const KeVoiceFiles::Probe &p)
{
    if (p.durationMs < -1 || (p.damaged && p.durationMs != -1))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    g_folder = QDir::tempPath() + QStringLiteral("/ke-fuzz-voicefiles-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    for (const qint64 total : { qint64(size), qint64(size) + 4096, qint64(1) << 40, qint64(0) })
        check(KeVoiceFiles::probe(bytes, total));

    QFile file(g_folder + QStringLiteral("/7.mp3"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(bytes);
    file.close();
    const QVector<KeVoicePiece> pieces = KeVoiceFiles::pieces(g_folder, { { QStringLiteral("7"), 100 } });
    if (pieces.size() != 1)
        abort();
    const KeVoicePiece &p = pieces.first();
    if (p.present == (p.damaged || size == 0) || p.startMs != 100 || p.durationMs < -1)
        abort();
    return 0;
}
