#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1, port 0, driven by a script of answers
// per path. It records every request byte for byte, and can delay, stay
// silent, redirect or fail. It runs on the test's thread: the client under
// test waits in nested event loops, which serve it.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json;charset=UTF-8";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait before answering
        bool silent = false; // accept and never answer
        int cutAfter = -1; // >= 0: the headers promise the whole body, this many bytes come, then the close
        int trickleMs = 0; // > 0: the body goes out one byte every trickleMs
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        QByteArray raw;
    };

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    bool listen();
    // Listens for HTTPS with this certificate and key instead.
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;

    void setAnswer(const QByteArray &path, const Answer &answer);
    // Convenience answers.
    void setJson(const QByteArray &path, const QByteArray &json, int status = 200);
    void setRedirect(const QByteArray &path, const QByteArray &location, int status = 302);

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray &path) const;
    Request lastRequest() const { return m_requests.value(m_requests.size() - 1); }

    // Parts of a multipart/form-data body as name -> raw value; empty on a malformed body.
    static QList<QPair<QByteArray, QByteArray>> multipartFields(const Request &request);

    // A self-signed certificate for commonName with the subject alternative
    // names altNames ("DNS:x", "IP:127.0.0.1"), made by the openssl tool.
    static bool selfSigned(
        const QString &commonName, const QString &altNames, QSslCertificate *certificate, QSslKey *key);
    // The rows of a test of certificate checks: columns "names" (the
    // certificate's alternative names), "trusted" (taken as an authority)
    // and "accepted" (what a client that verifies does).
    static void certificateRows();
    // Listens for HTTPS with a fresh certificate for the row's names,
    // trusted by this process (as long as the server lives) when the row says.
    bool listenTlsForRow();

signals:
    void requestReceived();

private:
    // Hands out TLS sockets once a certificate is set.
    class Listener : public QTcpServer
    {
    public:
        QSslCertificate certificate;
        QSslKey key;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };

    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    Listener m_server;
    QSslConfiguration m_savedTls;
    bool m_trusting = false;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
