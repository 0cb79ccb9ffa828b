#pragma once

#include <QString>

#include <memory>

// Reads the system's font configuration on a worker thread while the main
// thread creates the application object (on most machines: loads the
// graphics driver), so that the first text the UI lays out finds the font
// configuration loaded. Made first thing in main(); the destructor waits for
// the worker. Does nothing where the system has no such step.
class KeFontWarmup
{
public:
    explicit KeFontWarmup(const QString &family);
    ~KeFontWarmup();
    KeFontWarmup(const KeFontWarmup &) = delete;
    KeFontWarmup &operator=(const KeFontWarmup &) = delete;

    // Blocks until the worker is done; true when the configuration loaded.
    bool wait();

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};
