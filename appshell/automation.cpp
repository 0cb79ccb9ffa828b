/*
 * Loads the QML script named by KE_AUTOMATION into the engine. Before loading, it publishes the
 * engine's first root object and a mouse-input helper as context properties and routes Qt.exit
 * through KeAppExit. A script that fails to load is reported on stderr, and the program ends with
 * code 98.
 */
#include "automation.h"

#include "appexit.h"
#include "automationinput.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QUrl>
#include <cstdio>

namespace KeAutomation {

bool attach(QQmlApplicationEngine &engine)
{
#ifdef KE_AUTOMATION_ENABLED
    const QString path = qEnvironmentVariable("KE_AUTOMATION");
    if (path.isEmpty())
        return false;

    // This is the root of the first loaded document, or null when no document has loaded yet.
    QObject *root = engine.rootObjects().value(0);
    engine.rootContext()->setContextProperty(QStringLiteral("automationRoot"), root);
    engine.rootContext()->setContextProperty(QStringLiteral("automationInput"), new KeAutomationInput(&engine));
    // Qt.exit(code) may come while start-up still waits in a nested loop.
    QObject::connect(&engine, &QQmlEngine::exit, QCoreApplication::instance(), &KeAppExit::request);
    auto *component = new QQmlComponent(&engine, QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), &engine);
    QObject *script = component->isReady() ? component->create(engine.rootContext()) : nullptr;
    if (!script) {
        std::fprintf(
            stderr, "automation: cannot load %s: %s\n", qPrintable(path), qPrintable(component->errorString()));
        // The exit is queued so it lands once the event loop runs; an exit requested before that
        // would be lost.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(98); }, Qt::QueuedConnection);
        return false;
    }
    script->setParent(&engine);
    return true;
#else
    Q_UNUSED(engine)
    return false;
#endif
}

} // namespace KeAutomation
