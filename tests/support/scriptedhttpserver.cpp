/*
 * Serves HTTP/1.1 on the loopback address, with replies taken from a table keyed by path.
 * Connections arrive through Listener, which wraps each one in a TLS socket once a certificate is
 * set. The constructor ties every accepted socket to onReadyRead and drops its buffer on
 * disconnect. onReadyRead collects bytes per socket, cuts out each complete request, records it,
 * emits requestReceived and passes it to answer(), which writes the scripted reply delayed,
 * trickled, truncated or not at all. listenTlsForRow() reads the current test row, makes a
 * certificate with openssl and may add it to the process-wide default trust, which the destructor
 * restores.
 */
#include "scriptedhttpserver.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // With the server as parent, sockets still open at destruction are deleted along with
            // it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer entry goes with its socket, so a later socket at the same address
                // does not inherit stale bytes.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Only listenTlsForRow() changes the default configuration; this puts back the copy it saved.
    if (m_trusting)
        QSslConfiguration::setDefaultConfiguration(m_savedTls);
}

void ScriptedHttpServer::certificateRows()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("accepted");
    // The three rows cover a matching name, a name mismatch and an untrusted issuer; only the
    // first is expected to be accepted.
    QTest::newRow("trusted, for this address") << "IP:127.0.0.1" << true << true;
    QTest::newRow("trusted, for another name") << "DNS:other.example" << true << false;
    QTest::newRow("unknown issuer") << "IP:127.0.0.1" << false << false;
}

bool ScriptedHttpServer::listenTlsForRow()
{
    // qData reads the named column of the row now running, so this works only inside a data-driven
    // test whose data came from certificateRows().
    const QString names = *static_cast<QString *>(QTest::qData("names", qMetaTypeId<QString>()));
    const bool trusted = *static_cast<bool *>(QTest::qData("trusted", qMetaTypeId<bool>()));
    QSslCertificate certificate;
    QSslKey key;
    if (!selfSigned(names.section(QLatin1Char(':'), 1), names, &certificate, &key))
        return false;
    if (trusted) {
        // Saved before trusting so that the destructor can undo it. An untrusted row leaves the
        // default alone, so clients see an unknown issuer.
        m_savedTls = QSslConfiguration::defaultConfiguration();
        m_trusting = true;
        QSslConfiguration tls = m_savedTls;
        tls.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    return listenTls(certificate, key);
}

bool ScriptedHttpServer::listen()
{
    // Port 0 lets the system pick a free port; port() and url() report the one it chose.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool ScriptedHttpServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    // The certificate is stored before listening, so every accepted connection gets it; a null
    // certificate or key fails without listening.
    m_server.certificate = certificate;
    m_server.key = key;
    return !certificate.isNull() && !key.isNull() && listen();
}

void ScriptedHttpServer::Listener::incomingConnection(qintptr descriptor)
{
    // Without a certificate the base class accepts plain TCP.
    if (certificate.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        // A descriptor the socket cannot take is dropped, and no pending connection is added for
        // it.
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    // A client that refuses the certificate closes the connection.
    connect(
        socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket, [socket] { socket->abort(); });
    // The socket is queued before the handshake starts, so newConnection hands it out while
    // encryption is still under way.
    addPendingConnection(socket);
    socket->startServerEncryption();
}

bool ScriptedHttpServer::selfSigned(
    const QString &commonName, const QString &altNames, QSslCertificate *certificate, QSslKey *key)
{
    // openssl writes key.pem and cert.pem into a temporary working folder that is deleted on
    // return. The key is an unencrypted P-256 EC key and the certificate is valid for two days.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
            "/CN=" + commonName, "-addext", "subjectAltName=" + altNames, "-keyout", "key.pem", "-out", "cert.pem" });
    // A run over 30 s or a non-zero exit counts as failure; an openssl that cannot start also
    // fails the wait.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile certFile(dir.filePath("cert.pem")), keyFile(dir.filePath("key.pem"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_server.certificate.isNull() ? "http" : "https")
        .arg(port())
        .arg(path);
}

void ScriptedHttpServer::setAnswer(const QByteArray &path, const Answer &answer)
{
    // A second answer for the same path replaces the first.
    m_answers.insert(path, answer);
}

void ScriptedHttpServer::setJson(const QByteArray &path, const QByteArray &json, int status)
{
    Answer a;
    a.status = status;
    a.body = json;
    setAnswer(path, a);
}

void ScriptedHttpServer::setRedirect(const QByteArray &path, const QByteArray &location, int status)
{
    Answer a;
    a.status = status;
    a.body = "moved";
    a.contentType = "text/plain";
    // The target travels in Location; the status defaults to 302 from the declaration.
    a.headers.append({ "Location", location });
    setAnswer(path, a);
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::requestsFor(const QByteArray &path) const
{
    QList<Request> out;
    // Matches the path without its query, in arrival order.
    for (const Request &r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes accumulate per socket until a whole head and body are present. The loop serves several
    // requests that arrived in one read.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        // Lines are split at '\n' and trimmed, so CRLF and bare LF both parse. A header line with
        // no colon, or one that starts with a colon, is skipped.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // The path is the target up to the first '?', so "/a?x=1" gives "/a"; answers are looked
        // up by this path.
        request.path = request.target.split('?').value(0);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing content-length means no body, and a value that is not a number also gives 0.
        const int length = request.headers.value("content-length", "0").toInt();
        // Waits for more bytes: with the head ending at 100 and a 10-byte body, 114 bytes (100 + 4
        // + 10) must be buffered.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        request.raw = buffer.left(headEnd + 4 + length);
        // Consumed bytes are removed, so the next pass starts at the following request.
        buffer.remove(0, headEnd + 4 + length);
        m_requests << request;
        // Recorded and signalled before answering, so a test sees the request even when the answer
        // is silent.
        emit requestReceived();
        answer(socket, request);
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    Answer a;
    // Unscripted paths get a plain-text 404.
    if (m_answers.contains(request.path)) {
        a = m_answers.value(request.path);
    } else {
        a.status = 404;
        a.body = "not found";
        a.contentType = "text/plain";
    }
    // A silent answer writes nothing and leaves the connection open.
    if (a.silent)
        return;

    QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n";
    reply += "Content-Type: " + a.contentType + "\r\n";
    for (const auto &h : a.headers)
        reply += h.first + ": " + h.second + "\r\n";
    // Content-Length always states the full body, even when it is cut, so the client sees a short
    // read.
    reply += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
    // A body of 10 bytes with cutAfter 4 sends 4 bytes and then closes. cutAfter 10 or more sends
    // all 10 bytes and keeps the connection.
    const bool cut = a.cutAfter >= 0 && a.cutAfter < a.body.size();
    reply += cut ? a.body.left(a.cutAfter) : a.body;

    // The guard lets a later send notice that the socket was deleted in the meantime.
    QPointer<QTcpSocket> guard(socket);
    if (a.trickleMs > 0) {
        // With trickle set, the head goes out at once and the body follows one byte per tick;
        // delayMs plays no part.
        const QByteArray head = reply.left(reply.size() - a.body.size());
        socket->write(head);
        // The timer is a child of the socket and dies with it. The counter sits in a shared_ptr
        // because the lambda captures by value and must advance it across ticks.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, socket, [guard, timer, sent, body = a.body] {
            // After the last byte the timer stops, but the connection stays open.
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            guard->write(body.mid((*sent)++, 1));
        });
        timer->start(a.trickleMs);
        return;
    }
    auto send = [guard, reply, cut] {
        if (!guard)
            return;
        guard->write(reply);
        if (cut)
            guard->disconnectFromHost(); // after what was written has gone out
    };
    // The delay uses a single-shot timer owned by the server, and send checks the guard because
    // the socket may be gone by then.
    if (a.delayMs > 0)
        QTimer::singleShot(a.delayMs, this, send);
    else
        send();
}

QList<QPair<QByteArray, QByteArray>> ScriptedHttpServer::multipartFields(const Request &request)
{
    QList<QPair<QByteArray, QByteArray>> out;
    const QByteArray type = request.headers.value("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return out;
    // The boundary is everything after "boundary=", with surrounding quotes removed:
    // boundary="xyz" gives xyz.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    int pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A "--" right after the delimiter marks the final one and ends the parts.
        if (request.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        const int headEnd = request.body.indexOf("\r\n\r\n", pos);
        const int next = request.body.indexOf("\r\n" + delimiter, pos);
        // A part without the end of its headers or without a following delimiter makes the whole
        // body malformed, and nothing is returned.
        if (headEnd < 0 || next < 0)
            return {};
        const QByteArray head = request.body.mid(pos, headEnd - pos);
        const int nameAt = head.indexOf("name=\"");
        // The field name lies between name=" and the next quote in the part's headers.
        const QByteArray name = head.mid(nameAt + 6, head.indexOf('"', nameAt + 6) - nameAt - 6);
        // The value runs up to the CRLF before the next delimiter; that CRLF is not part of the
        // value.
        out.append({ name, request.body.mid(headEnd + 4, next - headEnd - 4) });
        // Steps over the CRLF so that pos rests on the delimiter the loop expects.
        pos = next + 2;
    }
    return out;
}
