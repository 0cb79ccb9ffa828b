/*
 * At construction, a worker thread initialises fontconfig and runs one match for the family,
 * filling fontconfig's caches early. wait() joins the thread and reports whether initialisation
 * succeeded, and the destructor calls wait(). Without fontconfig, wait() returns false.
 */
#include "fontwarmup.h"

#ifdef KE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <thread>

struct KeFontWarmup::Worker
{
    std::thread thread;
    bool loaded = false;
};

KeFontWarmup::KeFontWarmup(const QString &family)
    : m_worker(std::make_unique<Worker>())
{
    Worker *worker = m_worker.get();
    const QByteArray name = family.toUtf8();
    // The lambda holds the raw Worker pointer, which stays valid because the destructor joins the
    // thread before m_worker is freed.
    worker->thread = std::thread([worker, name] {
        worker->loaded = FcInit();
        // An empty family skips the match but still reports loaded when FcInit succeeded.
        if (!worker->loaded || name.isEmpty())
            return;
        // One match for the UI's family reads the font caches it needs.
        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name.constData()));
        if (!pattern)
            return;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern *match = FcFontMatch(nullptr, pattern, &result))
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    });
}

KeFontWarmup::~KeFontWarmup()
{
    wait();
}

bool KeFontWarmup::wait()
{
    if (m_worker->thread.joinable())
        m_worker->thread.join();
    // This is read only after the join, so the worker's write is visible here.
    return m_worker->loaded;
}

#else

struct KeFontWarmup::Worker
{
};

KeFontWarmup::KeFontWarmup(const QString &)
{ }
KeFontWarmup::~KeFontWarmup() = default;
bool KeFontWarmup::wait()
{
    return false;
}

#endif
