/*
 * Sends BIOS lookups either to a process-wide override table or to the per-OS systemBiosValue.
 */
#include "systemvalues.h"

namespace KeSystemValues {

QString systemBiosValue(const QString &name); // per OS

namespace {
QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> values;
    return values;
}
} // namespace

QString biosValue(const QString &name)
{
    // A non-empty override table hides every system value, so a name missing from it reads as
    // empty.
    if (!overrides().isEmpty())
        return overrides().value(name);
    return systemBiosValue(name);
}

void setBiosOverride(const QHash<QString, QString> &values)
{
    overrides() = values;
}

} // namespace KeSystemValues
