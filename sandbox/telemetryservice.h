#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <mutex>
#include <string>

class SandboxServer;

// The tracking service ("/buryPoint/pc", LogEntry bytes), the QoS collector
// ("/client", JSON messages) and the server clock ("/now"). What arrives is
// decoded and kept; "/sandbox/telemetry" shows it to a person, and
// "/sandbox/telemetry.json" to a program.
class TelemetryService
{
public:
    explicit TelemetryService(SandboxServer &server);

    // Decoded tracking records: {"receivedAt", "bytes" (hex), "record"}.
    QJsonArray records() const;
    // Collector messages as received: {"receivedAt", "message"}.
    QJsonArray messages() const;
    int clockQueries() const;
    // Both lists and the clock count, as "/sandbox/telemetry.json" answers.
    QJsonObject snapshot() const;

    // A LogEntry as JSON (field names of the schema, enums by name); false
    // when the bytes are not one.
    static bool decodeRecord(const std::string &bytes, QJsonObject *record);
    // The page that lists what was received.
    static std::string page(const QJsonObject &snapshot);

private:
    void registerRoutes();

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    QJsonArray m_records;
    QJsonArray m_messages;
    int m_clockQueries = 0;
};
