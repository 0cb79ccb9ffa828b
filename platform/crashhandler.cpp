#include "crashhandler.h"

namespace KeCrashHandler {

QString frameLine(const QString &function, const QString &module, const QString &file, const QString &line)
{
    const auto piece = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("N/A") : text;
    };
    // The pieces as the debug stream spaces them.
    return piece(function) + QStringLiteral(" () : [ ") + piece(module) + QStringLiteral(" ] (File:  ") + piece(file)
        + QStringLiteral(" , Line  ") + piece(line) + QStringLiteral(" )");
}

} // namespace KeCrashHandler
