#pragma once

#include <QString>

struct KePingResult;

// How a route is measured and graded: a ping summary becomes the pair of
// texts (lost requests, average delay in ms) that the network view shows,
// stores and uploads, and the pair becomes a grade.
namespace KeRouteGrade {

struct Measure
{
    QString lost;
    QString delay;
};

// An answered run gives its lost count and average. A run without an
// average (everything lost, unreachable, no summary at all) is a dead route:
// at least one request lost, delay "1".
Measure fromPing(const KePingResult &result);
// What a refused or failed measurement reports.
Measure dead();

struct Grade
{
    QString text; // "优", "良", "差"
    QString level; // "1", "2", "3"
};

// Any loss is poor; otherwise up to 30 ms good, up to 100 ms fair, slower
// poor. Texts that are not plain counts (a damaged settings file) are poor.
Grade grade(const QString &lost, const QString &delay);

// Whether text may go to the ping command as its target: a dotted IPv4
// address or a host name. Options, IPv6, spaces and the like are refused.
bool isPingTarget(const QString &text);

// "线路一:" .. "线路三十:" for index 0..29; later routes are numbered in digits.
QString routeName(int index);

} // namespace KeRouteGrade
