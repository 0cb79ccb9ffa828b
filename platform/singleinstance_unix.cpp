#include "singleinstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user's runtime folder; without one, a folder of the user's own in
// the temporary folder, made for the user alone. A shared folder such as
// /tmp itself would let another user plant the lock file first.
QString lockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/ke-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(own);
    ::mkdir(path.constData(), 0700);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0077) != 0)
        return QString(); // not ours: no guard rather than a guard someone else holds
    return own;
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
    const QString dir = lockDirectory();
    if (!dir.isEmpty())
        d->path = dir + QStringLiteral("/ke-%1-%2.lock").arg(key).arg(::getuid());
}

KeSingleInstance::~KeSingleInstance()
{
    release();
}

bool KeSingleInstance::acquire()
{
    if (d->fd >= 0)
        return true;
    if (d->path.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(d->path);
    // A link planted in place of the lock file is not followed.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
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
