/*
 * Reads a BIOS value from the registry's System\BIOS key; a missing name reads as empty.
 */
#include "systemvalues.h"

#include <QSettings>

namespace KeSystemValues {

QString systemBiosValue(const QString &name)
{
    QSettings bios(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS"), QSettings::NativeFormat);
    return bios.value(name).toString();
}

} // namespace KeSystemValues
