// The launch file reader: arbitrary bytes read as UTF-8 and parsed into a
// fresh launch parameters record.
#include "fuzzquiet.h"

#include <studentdata.h>

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    // The record reads its settings under HOME; keep that away from the user's.
    const QByteArray home = QDir::tempPath().toUtf8() + "/ke-fuzz-launchfile-home";
    QDir().mkpath(QString::fromUtf8(home));
    qputenv("HOME", home);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StudentData record;
    record.parseLaunchText(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    if (record.m_studentList.size() > int(size))
        abort();
    return 0;
}
