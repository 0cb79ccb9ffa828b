#pragma once

#include <keroomframe.h>
#include <ketcplinebuffer.h>
#include <kewirecodec.h>
#include <studentdata.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The lesson of the classroom tests: the room identity (the courseware view
// enters under the teacher's id), the lesson's teacher and one A student.
const QString kSelf = QStringLiteral("900000506");
const QString kTeacher = QStringLiteral("7001");
const QString kLesson = QStringLiteral("299914");

inline void fillLaunchRecords(StudentData &data)
{
    data.m_serverAddress = QStringLiteral("127.0.0.1");
    data.m_selfStudent.m_userId = kSelf;
    data.m_selfStudent.m_type = QStringLiteral("TEA");
    data.m_teacher.m_userId = kTeacher;
    data.m_lessonId = kLesson;
    data.m_isTcpProtocol = true;
    Student a;
    a.m_userId = QStringLiteral("8001");
    a.m_type = QStringLiteral("A");
    data.m_studentList << a;
}

// A stand-in classroom server for one classroom on loopback: it records the
// lines the classroom sends (decoded, without the addressing tail) and sends
// server frames. The handler tests script it by hand.
class RoomPeer : public QObject
{
public:
    RoomPeer()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_link = s;
                ++connections;
                m_lines.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    for (const QString &line : m_lines.feed(s->readAll())) {
                        if (!line.contains(QLatin1String("heartBeat")))
                            received << line;
                        if (autoAcknowledge)
                            acknowledge(line);
                    }
                });
            }
        });
        m_lines.setLinePrefix("AES");
    }

    quint16 port() const { return m_server.serverPort(); }
    bool connected() const { return m_link && m_link->state() == QAbstractSocket::ConnectedState; }

    void send(const QString &seq, const QString &sender, const QString &body)
    {
        sendRaw(seq + QStringLiteral("#{") + sender + QStringLiteral(":1700000000000}#") + body);
    }
    void sendRaw(const QString &text)
    {
        if (m_link)
            m_link->write(m_codec.encodeTcp(text).mid(3));
    }
    void closeLink()
    {
        if (m_link)
            m_link->close();
    }
    void stopListening() { m_server.close(); }

    // The received lines that are not acknowledgements.
    QStringList commands() const
    {
        QStringList out;
        for (const QString &line : received) {
            if (!line.contains(QLatin1String("\"response\"")))
                out << line;
        }
        return out;
    }
    QStringList acknowledgements() const
    {
        QStringList out;
        for (const QString &line : received) {
            if (line.contains(QLatin1String("\"response\"")))
                out << line;
        }
        return out;
    }
    // Index "n" of a received acknowledgement.
    static QString ackIndex(const QString &line)
    {
        const QString json = line.mid(line.indexOf(QLatin1Char('{')));
        return QJsonDocument::fromJson(json.toUtf8())
            .object()
            .value(QLatin1String("content"))
            .toObject()
            .value(QLatin1String("currentIndex"))
            .toString();
    }

    QStringList received;
    int connections = 0;
    // Answer every numbered message at once, as a server with nothing to
    // say would, so the handler's queue keeps moving.
    bool autoAcknowledge = false;

private:
    void acknowledge(const QString &line)
    {
        const QString seq = line.section(QLatin1Char('#'), 0, 0);
        if (seq.isEmpty() || seq == QLatin1String("0") || line.contains(QLatin1String("\"response\"")))
            return;
        send(QStringLiteral("0"), QStringLiteral("0"),
            QStringLiteral("{\"domain\":\"server\",\"command\":\"response\",\"content\":{\"currentIndex\":\"%1\"}}")
                .arg(seq));
    }

    QTcpServer m_server;
    QTcpSocket *m_link = nullptr;
    KeTcpLineBuffer m_lines;
    KeWireCodec m_codec;
};
