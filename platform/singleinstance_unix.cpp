#include "singleinstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString lockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath();
}

} // namespace

struct KeSingleInstance::Impl
{
    QString key;
    QString path;
    int fd = -1;
};

KeSingleInstance::KeSingleInstance(const QString &key)
    : d(std::make_unique<Impl>())
{
    d->key = key;
    d->path = lockDirectory() + QStringLiteral("/ke-%1-%2.lock").arg(key).arg(::getuid());
}

KeSingleInstance::~KeSingleInstance()
{
    release();
}

bool KeSingleInstance::acquire()
{
    if (d->fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(d->path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    d->fd = fd;
    return true;
}

void KeSingleInstance::release()
{
    if (d->fd < 0)
        return;
    ::flock(d->fd, LOCK_UN);
    ::close(d->fd);
    d->fd = -1;
}

bool KeSingleInstance::isHeld() const
{
    return d->fd >= 0;
}

QString KeSingleInstance::key() const
{
    return d->key;
}
