#pragma once

#include <QString>
#include <memory>

// The single-instance guard of a program ("kelostudent", "roomview",
// "docpeek"). Held for the life of the process; release() frees it early, for
// example before a restarted copy starts.
//
// On Linux the guard is an advisory lock that the kernel drops when the
// holder dies, so a copy killed with SIGKILL never blocks the next start (a
// System V segment would outlive it).
class KeSingleInstance
{
public:
    explicit KeSingleInstance(const QString &key);
    ~KeSingleInstance();
    KeSingleInstance(const KeSingleInstance &) = delete;
    KeSingleInstance &operator=(const KeSingleInstance &) = delete;

    // False when another live process holds the guard.
    bool acquire();
    void release();
    bool isHeld() const;
    QString key() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
