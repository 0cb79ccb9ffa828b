// The downloaded pen trail the lesson player reads: any bytes as an
// encrypted ".encrypt" file and as a plain ".txt" file.
#include "fuzzquiet.h"

#include <ketrailreader.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {
// Per-process folder for the trail files, set in LLVMFuzzerInitialize.
QString g_folder;

void readAs(const QString &name, const QByteArray &bytes)
{
    // The same bytes are stored under each name, so the reader meets them as an encrypted and as a
    // plain trail by the extension.
    const QString path = g_folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(bytes);
    file.close();
    const KeTrailReader::Result result = KeTrailReader::read(path);
    // The file was just written, so the reader must never call it missing, even when it holds no
    // bytes.
    if (result.status == KeTrailReader::Missing)
        abort();
    // An Empty result must carry no lines.
    if (result.status == KeTrailReader::Empty && !result.lines.isEmpty())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    // The process id keeps parallel fuzzing processes out of each other's files.
    g_folder = QDir::tempPath() + QStringLiteral("/ke-fuzz-trailfile-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    readAs(QStringLiteral("trail.encrypt"), bytes);
    readAs(QStringLiteral("trail.txt"), bytes);
    return 0;
}
