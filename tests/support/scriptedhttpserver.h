#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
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

    bool listen();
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

signals:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
