/*
 * Receives tracking records, QoS messages and clock queries over HTTP and keeps them for
 * inspection. Each POST handler decodes or checks its body, logs it through the server's sink,
 * then appends it under m_mutex. The readers copy under the same lock. snapshot takes all three at
 * one moment, so page builds its HTML from a copy without holding the lock. The constructor
 * registers the routes on the server's HTTP object.
 */
#include "telemetryservice.h"

#include "sandboxserver.h"

#include <logentry.pb.h>

#include <google/protobuf/util/json_util.h>
#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>

namespace {

// Local time in ISO form with milliseconds: the receivedAt stamp of each stored item.
QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

std::string escapeHtml(const QString &text)
{
    return text.toHtmlEscaped().toStdString();
}

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

TelemetryService::TelemetryService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// Returns false, leaving record untouched, when protobuf cannot parse the bytes or print them as
// JSON. preserve_proto_field_names keeps the schema's field names instead of lowerCamelCase.
bool TelemetryService::decodeRecord(const std::string &bytes, QJsonObject *record)
{
    LogEntry entry;
    if (!entry.ParseFromString(bytes))
        return false;
    std::string json;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    if (!google::protobuf::util::MessageToJsonString(entry, &json, options).ok())
        return false;
    QJsonObject decoded = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    // A live-info part that is present but empty still says "this event is of a lesson".
    if (entry.has_liveinfo() && !decoded.contains(QLatin1String("liveInfo")))
        decoded.insert(QStringLiteral("liveInfo"), QJsonObject());
    *record = decoded;
    return true;
}

// A copy taken under the lock, so callers can read it while handlers keep appending.
QJsonArray TelemetryService::records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

QJsonArray TelemetryService::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int TelemetryService::clockQueries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clockQueries;
}

QJsonObject TelemetryService::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QJsonObject { { QStringLiteral("records"), m_records }, { QStringLiteral("messages"), m_messages },
        { QStringLiteral("clockQueries"), m_clockQueries } };
}

// Missing fields and values that are not strings show as empty cells, because QJsonValue::toString
// returns an empty string for them. Every text passes through escapeHtml.
std::string TelemetryService::page(const QJsonObject &snapshot)
{
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Telemetry</title>"
                       "<style>body{font-family:sans-serif}td,th{border:1px solid #ccc;padding:4px;"
                       "vertical-align:top}table{border-collapse:collapse}pre{margin:0}</style></head><body>";
    const QJsonArray records = snapshot.value(QLatin1String("records")).toArray();
    html += "<h1>Tracking records (" + std::to_string(records.size())
        + ")</h1><table>"
          "<tr><th>received</th><th>event</th><th>type</th><th>record</th></tr>";
    for (const QJsonValue &v : records) {
        const QJsonObject item = v.toObject();
        const QJsonObject record = item.value(QLatin1String("record")).toObject();
        const QJsonObject base = record.value(QLatin1String("baseInfo")).toObject();
        html += "<tr><td>" + escapeHtml(item.value(QLatin1String("receivedAt")).toString()) + "</td><td>"
            + escapeHtml(base.value(QLatin1String("eventId")).toString()) + "</td><td>"
            + escapeHtml(base.value(QLatin1String("type")).toString()) + "</td><td><pre>"
            + escapeHtml(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented))) + "</pre></td></tr>";
    }
    const QJsonArray messages = snapshot.value(QLatin1String("messages")).toArray();
    html += "</table><h1>QoS messages (" + std::to_string(messages.size())
        + ")</h1><table>"
          "<tr><th>received</th><th>msgType</th><th>data</th></tr>";
    for (const QJsonValue &v : messages) {
        const QJsonObject item = v.toObject();
        const QJsonObject message = item.value(QLatin1String("message")).toObject();
        html += "<tr><td>" + escapeHtml(item.value(QLatin1String("receivedAt")).toString()) + "</td><td>"
            + escapeHtml(message.value(QLatin1String("msgType")).toString()) + "</td><td><pre>"
            + escapeHtml(QString::fromUtf8(
                QJsonDocument(message.value(QLatin1String("data")).toObject()).toJson(QJsonDocument::Indented)))
            + "</pre></td></tr>";
    }
    // toInt gives 0 when clockQueries is missing.
    html += "</table><p>Server clock queries: " + std::to_string(snapshot.value(QLatin1String("clockQueries")).toInt())
        + "</p></body></html>";
    return html;
}

void TelemetryService::registerRoutes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    httplib::Server &http = m_server.http();

    // An undecodable body gets 400 and is not stored. A stored item keeps the raw body as hex
    // beside the decoded record.
    http.Post("/buryPoint/pc", [this](Req req, Res res) {
        QJsonObject record;
        if (!decodeRecord(req.body, &record)) {
            res.status = 400;
            res.set_content("not a LogEntry", "text/plain");
            return;
        }
        // log takes the server's own mutex; m_mutex is held only for the append.
        m_server.log("sandbox: tracking record " + compact(record));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_records.append(QJsonObject { { QStringLiteral("receivedAt"), now() },
                { QStringLiteral("bytes"), QString::fromLatin1(QByteArray::fromStdString(req.body).toHex()) },
                { QStringLiteral("record"), record } });
        }
        res.set_content("ok", "text/plain");
    });

    http.Post("/client", [this](Req req, Res res) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        const QJsonObject message = doc.object();
        // doc.object() of an array or of invalid JSON is an empty object, so isObject is what
        // refuses those. A message whose "data" is not an object is refused too, with the status
        // left unset.
        if (!doc.isObject() || !message.value(QLatin1String("data")).isObject()) {
            res.set_content(
                R"({"result":"fail","message":"消息格式错误","data":{}})", "application/json;charset=UTF-8");
            return;
        }
        m_server.log("sandbox: QoS message " + compact(message));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.append(
                QJsonObject { { QStringLiteral("receivedAt"), now() }, { QStringLiteral("message"), message } });
        }
        res.set_content(R"({"result":"success","message":"","data":{}})", "application/json;charset=UTF-8");
    });

    http.Post("/now", [this](Req req, Res res) {
        // Checks with the uppercase default. An unsigned or wrongly signed query is answered but
        // not counted.
        if (!SandboxSigning::verify(SandboxServer::fields(req))) {
            res.set_content(R"({"success":false,"message":"签名错误","data":0})", "application/json;charset=UTF-8");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_clockQueries;
        }
        // data is the sandbox's wall clock in milliseconds since the epoch, as a JSON number.
        res.set_content(
            R"({"success":true,"message":"","data":)" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "}",
            "application/json;charset=UTF-8");
    });

    http.Get(
        "/sandbox/telemetry", [this](Req, Res res) { res.set_content(page(snapshot()), "text/html;charset=UTF-8"); });
    http.Get("/sandbox/telemetry.json", [this](Req, Res res) {
        res.set_content(
            QJsonDocument(snapshot()).toJson(QJsonDocument::Indented).toStdString(), "application/json;charset=UTF-8");
    });
}
