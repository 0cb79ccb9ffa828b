/*
 * A process-wide flag for the board layout, kept in an atomic so any thread can read or set it
 * without a lock; recorded version lines switch it.
 */
#include "keoldlayout.h"

#include <atomic>

namespace {
std::atomic_bool g_old { false };
}

bool KeOldLayout::isOld()
{
    return g_old.load();
}

void KeOldLayout::setOld(bool old)
{
    g_old.store(old);
}

// Matches anywhere in the line, so text around the version marker does not stop it.
bool KeOldLayout::applyVersionLine(const QString &line)
{
    if (line.contains(QLatin1String("version:2.3.2"))) {
        setOld(true);
        return true;
    }
    if (line.contains(QLatin1String("version:3.10.19"))) {
        setOld(false);
        return true;
    }
    return false;
}
