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
    QFile::remove(target);
    QFile::copy(binDir() + QLatin1Char('/') + name, target);
    return target;
}

QString TestEnv::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString path = m_home.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QString TestEnv::standInDir()
{
    return binDir() + QStringLiteral("/standins");
}

QString TestEnv::binDir()
{
    const QString dir = qEnvironmentVariable("KE_BIN_DIR");
    return dir.isEmpty() ? QStringLiteral(KE_DEFAULT_BIN_DIR) : dir;
}

QString TestEnv::sourceDir()
{
    const QString dir = qEnvironmentVariable("KE_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(KE_DEFAULT_SOURCE_DIR) : dir;
}
