#pragma once

class QQmlApplicationEngine;

// The end-to-end test hook. When the environment variable KE_AUTOMATION names
// a QML file, that file is loaded into the program's own engine right after
// the first document: it sees every registered type and context property,
// reaches the first document's root as `automationRoot`, drives the mouse
// through `automationInput` (automationinput.h), and ends the program with
// Qt.exit(code). Compiled out when the KE_AUTOMATION option is off.
namespace KeAutomation {

// Returns true when a script was loaded. A script that fails to load ends the
// program with exit code 98 once the event loop runs.
bool attach(QQmlApplicationEngine &engine);

} // namespace KeAutomation
