/*
 * Measures packet loss and delay to the classroom servers and hands the results to the network
 * view, the settings file and the room link. A full probe fetches the server list over HTTP, pings
 * each distinct address on its own PingThread, emits the results and uploads them. A periodic
 * probe pings addresses it is given and emits a "serverDelay" frame. Each probe carries a
 * generation number, so answers of a run that was started again are dropped. Every emitted result
 * also runs infoStep and statusStep, which store the values and mark the current route.
 */
#include "handlpinginfor.h"

#include "keroomprobelog.h"

#include "keroutegrade.h"
#include "pingthread.h"

#include <keroomhttpclient.h>
#include <keroomsigning.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <pingrunner.h>
#include <standinpingrunner.h>

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>
#include <QtMath>

namespace {

// Marker put in a status line for every route that is neither the picked nor the preferred one.
const QLatin1String kNoMarker("0.0.0.0");

// Factory the default constructor uses when set. It sits in a function-local static so it exists
// before its first use, and it is empty until setUiSetup fills it.
std::function<HandlPingInfor::Setup()> &uiSetup()
{
    static std::function<HandlPingInfor::Setup()> setup;
    return setup;
}

// Hardware address of the first running, non-loopback interface, or empty when there is none; it
// is sent as appNetwork in the upload.
QString firstHardwareAddress()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if ((flags & QNetworkInterface::IsRunning) && !(flags & QNetworkInterface::IsLoopBack))
            return i.hardwareAddress();
    }
    return QString();
}

// The machine's own IPv4 address from its interfaces: a look-up of the
// host's own name would block the UI thread and often answers a loopback.
QString firstIPv4Address()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    // With only loopback or IPv6 addresses this is empty, and the upload then sends an empty
    // appIp.
    return QString();
}

QSettings *openSettings(QSettings &settings)
{
    // Sets UTF-8 on the caller's settings so non-ASCII values in the file read and write as text.
    settings.setIniCodec("UTF-8");
    return &settings;
}

QString ownUserId(const StudentData *data)
{
    // The student's id, or the teacher's when the student record has none.
    return data->m_selfStudent.m_userId.isEmpty() ? data->m_teacher.m_userId : data->m_selfStudent.m_userId;
}

// A JSON string literal, quotes included.
QString jsonString(const QString &text)
{
    // Serialises a one-element array and cuts off the brackets. Example: text a"b gives ["a\"b"],
    // which leaves "a\"b", quotes and escapes included.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

HandlPingInfor::Setup HandlPingInfor::systemSetup()
{
    Setup s;
    // With KE_ROUTE_PING_STANDIN set, a KeStandInPingRunner is built from that directory with a
    // delay of KE_PING_STANDIN_DELAY_MS, or 200 when that is unset or not an integer. Otherwise
    // the system runner is used.
    s.runner = []() -> std::shared_ptr<KePingRunner> {
        const QString dir = qEnvironmentVariable("KE_ROUTE_PING_STANDIN");
        if (!dir.isEmpty()) {
            bool ok = false;
            const int delay = qEnvironmentVariableIntValue("KE_PING_STANDIN_DELAY_MS", &ok);
            return KeStandInPingRunner::fromDirectory(dir, ok ? delay : 200);
        }
        return createSystemPingRunner();
    };
    s.baseUrl = KeRoom::KeHttpClient::getRunUrl(1);
    s.data = &StudentData::instance();
    s.room = &TemporaryParameter::instance();
    return s;
}

void HandlPingInfor::setUiSetup(std::function<Setup()> setup)
{
    uiSetup() = std::move(setup);
}

HandlPingInfor::HandlPingInfor(QObject *parent)
    : HandlPingInfor(uiSetup() ? uiSetup()() : systemSetup(), parent)
{ }

HandlPingInfor::HandlPingInfor(const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
    , m_mac(firstHardwareAddress())
    , m_localIp(firstIPv4Address())
{
    // Lets KeRouteResults travel through queued connections and QVariant.
    qRegisterMetaType<KeRouteResults>();
    // A setup without records falls back to the process-wide ones, so later code dereferences data
    // and room without checks.
    if (!m_setup.data)
        m_setup.data = &StudentData::instance();
    if (!m_setup.room)
        m_setup.room = &TemporaryParameter::instance();
    // Every result emitted for the view also reaches infoStep and then statusStep, in connection
    // order.
    connect(this, &HandlPingInfor::sigSendAddressLostDelay, this, &HandlPingInfor::infoStep);
    connect(this, &HandlPingInfor::sigSendAddressLostDelay, this, &HandlPingInfor::statusStep);
}

HandlPingInfor::~HandlPingInfor()
{
    // Measurements still running are called off; they end within moments
    // (the runner looks at the request) and delete themselves.
    for (const QPointer<PingThread> &t : qAsConst(m_threads)) {
        // The QPointer is null for a thread that has already finished and deleted itself.
        if (t) {
            t->requestInterruption();
            // Waits at most five seconds per thread; a thread still running after that is left
            // behind with a warning.
            if (!t->wait(5000))
                qCWarning(lcRoomProbe) << "HandlPingInfor: a measurement is still running";
        }
    }
    if (m_listReply) {
        // Disconnected before the abort, because abort emits finished and onAddressList must not
        // run during destruction.
        m_listReply->disconnect(this);
        m_listReply->abort();
    }
}

int HandlPingInfor::pendingMeasurements() const
{
    // Counts only live threads; entries of deleted threads stay in the list until startPing prunes
    // them.
    int n = 0;
    for (const QPointer<PingThread> &t : m_threads)
        n += t ? 1 : 0;
    return n;
}

void HandlPingInfor::requestSeverAddress()
{
    // A newer request replaces one still on its way; its answer is dropped.
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->abort();
        m_listReply->deleteLater();
    }
    KeRoomFields fields { { QStringLiteral("userId"), ownUserId(m_setup.data) } };
    // Only userId is given here; KeRoomSigning::addStandard adds its standard fields before the
    // form body is built.
    KeRoomSigning::addStandard(fields);
    const QUrl url(QStringLiteral("http://") + m_setup.baseUrl + QStringLiteral("/server/getCloudServerIpList?"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.post(request, KeRoomSigning::formBody(fields));
    // Remembered so onAddressList can tell this reply from a replaced one, and so a newer request
    // or the destructor can abort it.
    m_listReply = reply;
    // The reply is captured by value, so onAddressList gets the reply that finished, whatever
    // m_listReply holds by then.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAddressList(reply); });
}

void HandlPingInfor::onAddressList(QNetworkReply *reply)
{
    // Deleted later in every case, including a reply that was superseded.
    reply->deleteLater();
    if (reply != m_listReply)
        return;
    m_listReply = nullptr;
    const QByteArray body = reply->readAll();
    qCDebug(lcRoomProbe).noquote() << "HandlPingInfor::requestSeverAddress" << QString::fromUtf8(body.left(2048));
    // After a failure or an empty body, the empty result reaches infoStep and statusStep. The view
    // then shows no routes, and m_lastShown is emptied.
    if (reply->error() != QNetworkReply::NoError || body.isEmpty()) {
        // A probe under way is over as well: its answers would be shown late.
        ++m_full.generation;
        m_full.addresses.clear();
        m_full.results.clear();
        emit sigSendAddressLostDelay(KeRouteResults());
        return;
    }
    QStringList addresses;
    // A body that is not JSON yields an empty array, and so do entries without an ip. startProbe
    // then calls done at once with no results, and nothing is uploaded.
    const QJsonArray data = QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue &v : data) {
        const QString ip = v.toObject().value(QLatin1String("ip")).toString();
        if (!ip.isEmpty())
            addresses << ip;
    }
    startProbe(m_full, addresses, [this] {
        emit sigSendAddressLostDelay(m_full.results);
        if (!m_full.results.isEmpty())
            uploadSeverAddress();
    });
}

void HandlPingInfor::startProbe(Probe &probe, const QStringList &addresses, std::function<void()> done)
{
    // Bumping the generation first makes every answer of an earlier run of this probe fail the
    // check in onPingAnswer.
    ++probe.generation;
    probe.addresses.clear();
    probe.results.clear();
    // Results are keyed by address: a repeated address is measured once,
    // otherwise the probe would wait for an answer that never comes.
    for (const QString &a : addresses) {
        if (!probe.addresses.contains(a))
            probe.addresses << a;
    }
    // With nothing to measure, done runs synchronously inside this call, with empty results.
    if (probe.addresses.isEmpty()) {
        done();
        return;
    }
    // One runner is shared by all threads of this run; it is null when the setup has no runner
    // factory.
    const std::shared_ptr<KePingRunner> runner = m_setup.runner ? m_setup.runner() : nullptr;
    const quint64 generation = probe.generation;
    // The probe is a member of this object and the connection's context is this object, so the
    // lambda never runs after the probe is gone.
    Probe *p = &probe;
    for (const QString &address : qAsConst(probe.addresses)) {
        PingThread *t = startPing(address, runner);
        connect(t, &PingThread::sigSendPingInfor, this,
            [this, p, generation, done](const QString &a, const QString &lost, const QString &delay) {
                onPingAnswer(p, generation, a, lost, delay, done);
            });
        // Each thread starts only after its answer is connected, so no answer is missed.
        t->start(QThread::InheritPriority);
    }
}

PingThread *HandlPingInfor::startPing(const QString &address, const std::shared_ptr<KePingRunner> &runner)
{
    // m_threads holds guarded pointers, so a thread that deleted itself shows up there as null.
    auto *t = new PingThread(runner);
    t->setPingAddress(address);
    // Entries of threads already gone are dropped before the new one is added, so the list does
    // not keep growing.
    m_threads.removeAll(QPointer<PingThread>());
    m_threads << t;
    return t;
}

void HandlPingInfor::onPingAnswer(Probe *probe, quint64 generation, const QString &address, const QString &lost,
    const QString &delay, const std::function<void()> &done)
{
    // An answer of a probe that was started again since belongs to nobody.
    if (generation != probe->generation || !probe->addresses.contains(address))
        return;
    // Results are keyed by address: a second answer from the same address overwrites the first and
    // is not counted twice.
    probe->results.insert(address, qMakePair(lost, delay));
    // done runs once, when the last distinct address answers. Example: for addresses A and B, A's
    // answer makes one result and B's makes two, which equals two addresses, so done runs.
    if (probe->results.size() == probe->addresses.size())
        done();
}

void HandlPingInfor::uploadSeverAddress()
{
    const StudentData *d = m_setup.data;
    QJsonArray tests;
    // One entry per measured address: pingTime is the delay, packetLoss the loss, and pingResult
    // the grade text from KeRouteGrade.
    for (auto it = m_full.results.constBegin(); it != m_full.results.constEnd(); ++it) {
        tests.append(QJsonObject { { QStringLiteral("testIp"), it.key() }, { QStringLiteral("pingTime"), it->second },
            { QStringLiteral("packetLoss"), it->first },
            { QStringLiteral("pingResult"), KeRouteGrade::grade(it->first, it->second).text } });
    }
    // Not signed; fields in key order.
    const QMap<QString, QString> fields { { QStringLiteral("apiVersion"), d->m_apiVersion },
        { QStringLiteral("appIp"), m_localIp }, { QStringLiteral("appNetwork"), m_mac },
        { QStringLiteral("appSource"), QStringLiteral("KELO") }, { QStringLiteral("appVersion"), d->m_appVersion },
        { QStringLiteral("deviceInfo"), d->m_deviceInfo }, { QStringLiteral("sysInfo"), d->m_sysInfo },
        { QStringLiteral("testList"), QString::fromUtf8(QJsonDocument(tests).toJson(QJsonDocument::Compact)) },
        { QStringLiteral("userId"), ownUserId(d) }, { QStringLiteral("userType"), QStringLiteral("STU") } };
    // Builds the url-encoded form by hand. Keys and values are percent-encoded, and the pairs are
    // joined by '&' in QMap's sorted key order, apiVersion first and userType last.
    QByteArray body;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    QNetworkRequest request(
        QUrl(QStringLiteral("http://") + m_setup.baseUrl + QStringLiteral("/device/uploadPingTest?")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.post(request, body);
    // The answer says nothing the view needs.
    connect(reply, &QNetworkReply::finished, reply, [reply] {
        qCDebug(lcRoomProbe).noquote() << "HandlPingInfor::uploadSeverAddress"
                                       << QString::fromUtf8(reply->readAll().left(512));
        reply->deleteLater();
    });
}

void HandlPingInfor::handlPingInforThread(QList<QString> ipList)
{
    // Same measuring as the full probe, but with the caller's addresses and no HTTP list or
    // upload. Results go to the view and, when any exist, out as a system "serverDelay" frame.
    startProbe(m_periodic, ipList, [this] {
        emit sigSendAddressLostDelay(m_periodic.results);
        if (m_periodic.results.isEmpty())
            return;
        QJsonArray content;
        for (auto it = m_periodic.results.constBegin(); it != m_periodic.results.constEnd(); ++it) {
            // Per address: delay, loss, grade text and serverIp; QJsonObject stores its keys
            // sorted whatever the order written here.
            content.append(QJsonObject { { QStringLiteral("delay"), it->second }, { QStringLiteral("lost"), it->first },
                { QStringLiteral("result"), KeRouteGrade::grade(it->first, it->second).text },
                { QStringLiteral("serverIp"), it.key() } });
        }
        const QJsonObject report { { QStringLiteral("command"), QStringLiteral("serverDelay") },
            { QStringLiteral("content"), content }, { QStringLiteral("domain"), QStringLiteral("system") } };
        emit sigSendIpLostDelay(QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)));
    });
}

void HandlPingInfor::requestSeverPing()
{
    // With no known addresses, the full probe first fetches the server list; otherwise the known
    // addresses are measured directly.
    const QStringList known = StudentData::lostItemKeys();
    if (known.isEmpty())
        requestSeverAddress();
    else
        handlPingInforThread(known);
}

void HandlPingInfor::getAllItemInfor()
{
    const QStringList known = StudentData::lostItemKeys();
    if (known.isEmpty()) {
        requestSeverAddress();
        return;
    }
    // Shows the stored loss and delay of each known address without measuring again; values
    // missing from the file come out empty.
    QSettings settings(StudentData::settingsPath(), QSettings::IniFormat);
    openSettings(settings);
    KeRouteResults map;
    for (const QString &address : known) {
        map.insert(address,
            qMakePair(settings.value(QStringLiteral("ItemLost/") + address).toString(),
                settings.value(QStringLiteral("ItemDelay/") + address).toString()));
    }
    // Goes straight to statusStep, so infoStep does not run and nothing is emitted through
    // sigSendAddressLostDelay. The stored values are rewritten unchanged.
    statusStep(map);
}

void HandlPingInfor::statusStep(const KeRouteResults &map)
{
    StudentData *d = m_setup.data;
    QStringList list;
    // The data folder is only created when there is something to write.
    if (!map.isEmpty())
        StudentData::ensureDataFolder();
    QSettings settings(StudentData::settingsPath(), QSettings::IniFormat);
    openSettings(settings);
    // The route picked by the user, as stored by setSelectItemIp.
    const QString chosen = settings.value(QStringLiteral("SelectItem/ipitem")).toString();
    int n = 0;
    // n counts rows, so each route gets its name from KeRouteGrade::routeName by its position in
    // the map's key order.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++n) {
        const QString &address = it.key();
        settings.setValue(QStringLiteral("ItemLost/") + address, it->first);
        settings.setValue(QStringLiteral("ItemDelay/") + address, it->second);
        const bool current = address == chosen || address == d->m_preferredAddress;
        const QString marker = current ? address : QString(kNoMarker);
        // When the preferred address is listed but another was picked, the preferred address
        // follows the pick. Example: picked B, preferred A, rows A then B. Row A is still current
        // and preferred becomes B, then row B is current as the pick, so both rows emit
        // sigSendCurrentNetwork.
        if (!chosen.isEmpty() && chosen != address && address == d->m_preferredAddress)
            d->m_preferredAddress = chosen;
        const KeRouteGrade::Grade g = KeRouteGrade::grade(it->first, it->second);
        if (current)
            emit sigSendCurrentNetwork(g.level);
        list << address + QLatin1Char('=') + KeRouteGrade::routeName(n) + QLatin1Char('=') + g.text + QLatin1Char('=')
                + marker;
    }
    // Written to the file before the view is told, so anyone who then reads the file sees the new
    // values.
    settings.sync();
    emit sigSendAddressLostDelayStatues(list);
    // Kept so setSelectItemIp can redraw the status list for a new pick without measuring again.
    m_lastShown = map;
}

void HandlPingInfor::infoStep(const KeRouteResults &map)
{
    QStringList list;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        list << it.key() + QLatin1Char('=') + it->first + QLatin1Char('=') + it->second;
    emit sigSendAddressLostDelayInfro(list);
}

void HandlPingInfor::setSelectItemIp(QString ips)
{
    StudentData *d = m_setup.data;
    TemporaryParameter *room = m_setup.room;
    // Picking the address that is already preferred only sets the hand-picked flag.
    if (ips == d->m_preferredAddress) {
        room->m_handPickedAddress = true;
        return;
    }
    // The pick becomes the server address: only an address or a host name.
    if (!KeRouteGrade::isPingTarget(ips)) {
        qCDebug(lcRoomProbe) << "HandlPingInfor::setSelectItemIp refused" << ips;
        return;
    }
    StudentData::ensureDataFolder();
    {
        QSettings settings(StudentData::settingsPath(), QSettings::IniFormat);
        openSettings(settings);
        // Scoped so these settings are written and closed before statusStep opens the file again.
        settings.setValue(QStringLiteral("SelectItem/ipitem"), ips);
    }
    // Both the address to connect to and the preferred one become the pick; the ports change only
    // when the list names valid ones.
    d->m_serverAddress = ips;
    d->m_preferredAddress = ips;
    // The route's own ports when the service listed them.
    for (const QVariantMap &entry : qAsConst(room->m_serverList)) {
        if (entry.value(QStringLiteral("ip")).toString() != ips)
            continue;
        bool ok = false;
        const int port = entry.value(QStringLiteral("port")).toInt(&ok);
        // Only 1 to 65535 is accepted; a missing or non-numeric port keeps the current one.
        if (ok && port > 0 && port < 65536)
            d->m_port = port;
        const int udpPort = entry.value(QStringLiteral("udpPort")).toInt(&ok);
        if (ok && udpPort > 0 && udpPort < 65536)
            d->m_udpPort = udpPort;
        // Only the first list entry with this ip is used.
        break;
    }
    // Emitted after the address and ports are set, so a receiver reads the new values.
    emit sigChangeOldIpToNew();
    statusStep(m_lastShown);
    room->m_handPickedAddress = true;
}

void HandlPingInfor::getCurrentConnectServerDelay()
{
    const QString address = m_setup.data->m_serverAddress;
    // Starting a newer measurement makes the answers of older ones be ignored.
    const quint64 generation = ++m_currentGeneration;
    // A single address that belongs to no probe; its thread is still kept in m_threads for the
    // destructor.
    PingThread *t = startPing(address, m_setup.runner ? m_setup.runner() : nullptr);
    connect(t, &PingThread::sigSendPingInfor, this,
        [this, generation](const QString &a, const QString &lost, const QString &delay) {
            if (generation == m_currentGeneration)
                onCurrentAnswer(a, lost, delay);
        });
    t->start(QThread::InheritPriority);
}

void HandlPingInfor::onCurrentAnswer(const QString &address, const QString &lost, const QString &delay)
{
    // toInt gives 0 for text that is not a number, which counts as no loss or no delay.
    const int l = lost.toInt();
    const int d = delay.toInt();
    // Reports when m_lastDelay is still -100, on any loss, on the first loss-free answer after
    // loss, and on a loss-free delay change of 20 ms or more. Example: the last report was 50 ms,
    // so 65 ms stays silent and 72 ms is reported.
    const bool report = m_lastDelay == -100 || l >= 1 || (m_lastLost > 0 && l == 0)
        || (m_lastLost == 0 && l == 0 && qAbs(d - m_lastDelay) >= 20);
    if (!report)
        return;
    // The reference values change only when a report goes out, so a slow drift is measured against
    // the last report, not the last answer.
    m_lastDelay = d;
    m_lastLost = l;
    // Delay and loss are sent as JSON strings; the address goes through jsonString so quotes or
    // backslashes in it still give valid JSON.
    emit sigSendIpLostDelay(QStringLiteral(
        R"({"domain":"system","command":"currentDelay","content":{"delay":"%1","lost":"%2","serverIp":%3}})")
                                .arg(QString::number(d), QString::number(l), jsonString(address)));
}
