#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace KeMediaLog {
// Writes the line unless the same line (under the same topic) was the last one
// written: choices and failures that repeat while a lesson runs are told once.
void once(const char *topic, const QString &line, bool failure = false);
} // namespace KeMediaLog
