// The live classroom's launch file: any bytes read as the four programs read
// them (student or listener, one-to-one or small class), and a usable one
// copied into a fresh launch record.
#include "fuzzquiet.h"

#include <keliveroomlaunch.h>
#include <studentdata.h>

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    // The record reads its settings under HOME; keep that away from the user's.
    const QByteArray home = QDir::tempPath().toUtf8() + "/ke-fuzz-liveroomlaunch-home";
    QDir().mkpath(QString::fromUtf8(home));
    qputenv("HOME", home);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    for (const bool smallClass : { false, true }) {
        for (const bool listener : { false, true }) {
            const KeLiveRoomLaunch launch = KeLiveRoomLaunch::parse(text, smallClass, listener);
            if (!launch.isValid())
                continue;
            // A usable file names the room, who we are and where the server listens.
            if (launch.roomId.isEmpty() || launch.selfId.isEmpty() || launch.port < 1 || launch.port > 65535)
                abort();
            if (launch.students.size() > int(size))
                abort();
            StudentData record;
            launch.apply(&record);
        }
    }
    return 0;
}
