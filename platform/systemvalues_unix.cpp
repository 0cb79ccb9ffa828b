/*
 * Reads the two supported BIOS names from the Linux DMI files under /sys.
 */
#include "systemvalues.h"

#include <QFile>

namespace KeSystemValues {

QString systemBiosValue(const QString &name)
{
    QString file;
    // Any other name, or a file that cannot be opened, gives an empty string.
    if (name == QLatin1String("SystemManufacturer"))
        file = QStringLiteral("/sys/class/dmi/id/sys_vendor");
    else if (name == QLatin1String("SystemSKU"))
        file = QStringLiteral("/sys/class/dmi/id/product_sku");
    else
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are read, and the trailing newline is trimmed.
    return QString::fromUtf8(f.read(256)).trimmed();
}

} // namespace KeSystemValues
