// The media key services as the classroom calls them (signed form posts of a
// signed-in student), and the relay taking what they issue.

#include "../media/mediapeer.h"

#include <accountservice.h>
#include <kesigning.h>
#include <sandboxmediarelay.h>
#include <sandboxserver.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

class TestMediaService : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase on a free port. Every request and both media peers use it.
    SandboxServer server;
    QNetworkAccessManager network;
    // Issued by the server's account service in initTestCase and sent with every post. refusals
    // swaps it out briefly and puts it back.
    QString token;

    // Adds apiVersion, appVersion, the token and a timestamp, signs, then form-encodes and posts.
    // It waits up to five seconds and returns an empty object on timeout, so the caller's result
    // check fails instead of hanging. With tamper set, every value except sign and token gets an x
    // appended after signing, so uId 10001399 is sent as 10001399x and the sign no longer matches.
    QJsonObject post(const QString &path, KeParams params, bool tamper = false)
    {
        params.insert(QStringLiteral("apiVersion"), QStringLiteral("2.4"));
        params.insert(QStringLiteral("appVersion"), QStringLiteral("6.08.01.131"));
        params.insert(QStringLiteral("token"), token);
        params.insert(QStringLiteral("timestamp"), KeSigning::timestamp());
        // Runs after the inserts so that the added fields are already in params when it signs.
        KeSigning::sign(params);
        QUrlQuery body;
        for (auto it = params.begin(); it != params.end(); ++it)
            body.addQueryItem(it.key(),
                tamper && it.key() != QLatin1String("sign") && it.key() != QLatin1String("token")
                    ? it.value().toString() + QLatin1Char('x')
                    : it.value().toString());
        QNetworkRequest request(QUrl(QString::fromStdString(server.baseUrl()) + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = network.post(request, body.query(QUrl::FullyEncoded).toUtf8());
        // The spy is attached after post() returns, and wait() still sees finished because the
        // reply can only finish while the event loop runs.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!done.wait(5000))
            return {};
        // deleteLater only schedules the deletion, so the reply can still be read on the next
        // line.
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start(0));
        token = QString::fromStdString(server.accounts().issueToken());
    }

    void channelKeyOpensTheChannel()
    {
        const QJsonObject reply = post(
            QStringLiteral("/v2.4/getDynamicKey"), { { "uId", "10001399" }, { "channelName", "KeloThSd299914" } });
        QCOMPARE(reply.value("result").toString(), QStringLiteral("success"));
        const QString key = reply.value("data").toObject().value("channelKey").toString();
        // The issued channel key is expected to be exactly 32 characters long.
        QCOMPARE(key.size(), 32);

        // Both peers use one configuration that points at the sandbox relay's port.
        const KeMediaConfig c = MediaPeer::relayConfig(server.mediaRelay().port());
        MediaPeer student(c);
        QCOMPARE(student.init(), 0);
        // A return of 0 only means the join call was accepted; the join itself is awaited through
        // the joined flag.
        QCOMPARE(student.engine->joinChannel(key.toUtf8().constData(), "KeloThSd299914", "", 10001399), 0);
        QTRY_VERIFY_WITH_TIMEOUT(student.joined.load(), 5000);
        // The same key does not open another user's place.
        MediaPeer other(c);
        QCOMPARE(other.init(), 0);
        QCOMPARE(other.engine->joinChannel(key.toUtf8().constData(), "KeloThSd299914", "", 10001400), 0);
        // A key issued for uid 10001399 must be refused for uid 10001400, so the peer's
        // invalid-key error count must reach 1.
        QTRY_COMPARE_WITH_TIMEOUT(other.error(agora::rtc::ERR_INVALID_CHANNEL_KEY), 1, 5000);
    }

    void signatureForIdentifier()
    {
        const QJsonObject reply = post(QStringLiteral("/v2.4/lesson/getQQSign"),
            { { "key", "10001399|1700000000" }, { "umengAppKey", "4c010ec66a0cdb7d723ee2cb" } });
        QCOMPARE(reply.value("result").toString(), QStringLiteral("success"));
        // The service's signature must equal the one the relay computes for the same key.
        QCOMPARE(reply.value("data").toObject().value("qqSign").toString().toStdString(),
            SandboxMediaRelay::userSig("10001399|1700000000"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<bool>("badToken");
        QTest::newRow("key, sign wrong") << "/v2.4/getDynamicKey" << true << false;
        QTest::newRow("key, unknown token") << "/v2.4/getDynamicKey" << false << true;
        QTest::newRow("signature, sign wrong") << "/v2.4/lesson/getQQSign" << true << false;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(bool, tamper);
        QFETCH(bool, badToken);
        // Saved and restored before any check so that later tests still use the valid token when
        // this row swaps in an unknown one.
        const QString saved = token;
        if (badToken)
            token = QStringLiteral("nope");
        // The fields of both endpoints are sent together, so one call fits whichever path the row
        // names.
        const QJsonObject reply = post(path,
            { { "uId", "10001399" }, { "channelName", "KeloThSd299914" }, { "key", "10001399|1" },
                { "umengAppKey", "4c010ec66a0cdb7d723ee2cb" } },
            tamper);
        token = saved;
        QCOMPARE(reply.value("result").toString(), QStringLiteral("fail"));
        // A refusal must bring back nothing issued, so data must be empty.
        QVERIFY(reply.value("data").toObject().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMediaService)
#include "tst_mediaservice.moc"
