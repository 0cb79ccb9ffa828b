/*
 * Keeps one lazily created process-values instance and derives version codes and the executable's
 * file name.
 */
#include "keprocessvalues.h"

#include <QFileInfo>
#include <QStringList>

int KeProcessValues::versionCode(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // A non-numeric part makes the result 0.
    return QStringList(parts.mid(0, 3)).join(QString()).toInt();
}

void KeProcessValues::initExecutable(const QString &path)
{
    exePath = path;
    exeFileName = QFileInfo(path).fileName();
}

KeProcessValues &keProcessValues()
{
    static KeProcessValues values;
    return values;
}
