#pragma once

#include <QString>
#include <functional>

// Puts the reporters behind the client's event seams (KeQosEvents,
// KeTracking) and starts them as start-up does.
namespace KeTelemetry {

enum class Route {
    Record, // a tracking record through KeQosManager::reportEvent
    QosMessage // a collector message through KeQosManagerForStuM::addBePushedMsg
};

// Where an event of the client goes: the quality messages of the student
// (schedule loading, lesson entry, ...) to the collector; the events of the
// record tables, and names no table knows, to the tracking records.
Route routeOf(const QString &event);

// Creates the reporters, initialises them for a student ("stu", no lesson),
// names the product and installs the seams. userId gives the signed-in
// user's id when a record is made (empty before sign-in).
void install(const QString &appVersion, std::function<QString()> userId);

} // namespace KeTelemetry
