/*
 * Gives a test a throwaway HOME. The constructor points HOME at a temporary folder, puts Qt's
 * standard paths in test mode and creates the app folder, and the destructor puts HOME back.
 * Programs that a test starts get an environment built on the same folder, and built programs are
 * found through binDir().
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TestEnv::TestEnv()
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QDir(m_home.path()).mkpath(QStringLiteral("app"));
}

TestEnv::~TestEnv()
{
    qputenv("HOME", m_oldHome);
}

QString TestEnv::appDir() const
{
    return m_home.filePath(QStringLiteral("app"));
}

QString TestEnv::installProgram(const QString &name) const
{
    const QString target = QDir(appDir()).filePath(name);
    // Removes an earlier copy first, because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    QFile::copy(binDir() + QLatin1Char('/') + name, target);
    return target;
}

QString TestEnv::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString path = m_home.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened stays unwritten, yet its path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QProcessEnvironment TestEnv::programEnvironment(const char *platformVariable) const
{
    const QString runtime = home() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // Owner-only, since Qt expects XDG_RUNTIME_DIR to have mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // A null name, or a variable that is unset or empty, keeps the headless default.
    const QString platform = platformVariable ? qEnvironmentVariable(platformVariable) : QString();
    if (platform.isEmpty()) {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    } else {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        e.remove(QStringLiteral("QT_QUICK_BACKEND"));
    }
    return e;
}

QString TestEnv::standInDir()
{
    return binDir() + QStringLiteral("/standins");
}

QString TestEnv::binDir()
{
    const QString dir = qEnvironmentVariable("KE_BIN_DIR");
    // The environment variable wins; otherwise the value compiled in is used.
    return dir.isEmpty() ? QStringLiteral(KE_DEFAULT_BIN_DIR) : dir;
}

QString TestEnv::sourceDir()
{
    const QString dir = qEnvironmentVariable("KE_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(KE_DEFAULT_SOURCE_DIR) : dir;
}
