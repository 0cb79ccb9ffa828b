/*
 * Ends the main loop with code, repeating the request every 10 ms so a nested or not-yet-running
 * loop cannot swallow it.
 */
#include "appexit.h"

#include <QCoreApplication>
#include <QTimer>

namespace KeAppExit {

void request(int code)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QCoreApplication::exit(code);
    auto *timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, app, [code] { QCoreApplication::exit(code); });
    timer->start(10);
}

} // namespace KeAppExit
