#include "singleinstance.h"

#include <QSharedMemory>

// On Windows a named segment disappears with its last holder, so a one-byte
// segment is the guard.
struct KeSingleInstance::Impl
{
    explicit Impl(const QString &key)
        : memory(key)
    { }
    QSharedMemory memory;
};

KeSingleInstance::KeSingleInstance(const QString &key)
    : d(std::make_unique<Impl>(key))
{ }

KeSingleInstance::~KeSingleInstance()
{
    release();
}

bool KeSingleInstance::acquire()
{
    if (d->memory.isAttached())
        return true;
    if (d->memory.attach(QSharedMemory::ReadWrite)) {
        d->memory.detach();
        return false;
    }
    return d->memory.create(1, QSharedMemory::ReadWrite);
}

void KeSingleInstance::release()
{
    if (d->memory.isAttached())
        d->memory.detach();
}

bool KeSingleInstance::isHeld() const
{
    return d->memory.isAttached();
}

QString KeSingleInstance::key() const
{
    return d->memory.key();
}
