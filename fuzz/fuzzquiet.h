#pragma once

#include <QtGlobal>

// The decoders log every dropped message; at fuzzing speed that is noise.
inline void keFuzzQuiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
