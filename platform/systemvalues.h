#pragma once

#include <QHash>
#include <QString>

// Values the system keeps about the machine.
namespace KeSystemValues {

// A BIOS value of the machine's description, by its registry name
// ("SystemManufacturer", "SystemSKU"); empty when unknown. On Linux these are
// the DMI vendor and SKU where readable.
QString biosValue(const QString &name);

// Tests pin the values; an empty map restores the system's.
void setBiosOverride(const QHash<QString, QString> &values);

} // namespace KeSystemValues
