// The run configuration file beside the programs: any bytes as "Dezed.dll",
// read for both lookups as the client reads it.
#include "fuzzquiet.h"

#include <kerunconfig.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {
// The file's path, set once in LLVMFuzzerInitialize and rewritten for every input.
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    // The process id in the folder name keeps parallel fuzzing processes from writing the same
    // file.
    const QString folder
        = QDir::tempPath() + QStringLiteral("/ke-fuzz-runconfig-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    g_path = folder + QLatin1Char('/') + KeRunConfig::fileName();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The file is truncated and rewritten before each lookup kind, so both reads start from
    // exactly the input bytes.
    for (const KeRunConfig::LookupKind kind : { KeRunConfig::StudyHost, KeRunConfig::ApiHost }) {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
        file.close();
        const KeRunConfig::Result result = KeRunConfig::read(g_path, kind);
        // A lookup may give at most as many links as linkKeys() lists.
        if (result.links.size() > KeRunConfig::linkKeys().size())
            abort();
    }
    return 0;
}
