/*
 * Runs each request method of KeHttpClient, plus KeCheckedGet, against a local ScriptedHttpServer
 * whose answers every test scripts: delayed, silent, redirected, oversized or carrying an error
 * status. QtTest calls init before every test function, so each one gets a fresh server and a
 * fresh client with 400/1500/800 ms time-outs, while the token in the shared keAccountState is
 * reset to "tok-42". The data-driven tests pick an operation through the Op enum, and call() maps
 * that enum to the matching client method. The checks cover the bytes and headers sent, the body
 * returned, how often onTimerOut fires and how long a call takes.
 */
#include <keaccountstate.h>
#include <kecheckedget.h>
#include <kehttpclient.h>
#include <scriptedhttpserver.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

using Call = std::function<QByteArray(KeHttpClient &, const QString &)>;

// CheckedGet: the download that sends the token itself (the playback trail).
enum Op { PostForm, PostFormLong, GetCommonParams, GetWithToken, GetForm, Get, CheckedGet };

// Dispatches one Op with the same URL and parameters. The default parameters {"a", "1"} apply to
// the three operations that take any.
QByteArray call(Op op, KeHttpClient &client, const QString &url, const KeParams &params = { { "a", "1" } })
{
    switch (op) {
    case PostForm:
        return client.httpPostForm(url, params);
    case PostFormLong:
        return client.httpPostFormLong(url, params);
    case GetCommonParams:
        return client.httpGetCommonParams(url, params);
    case GetWithToken:
        return client.httpGetWithToken(url);
    case GetForm:
        return client.httpGetForm(url);
    case Get:
        return client.httpGet(url);
    // Builds its own network manager and headers for each call, with the token taken from
    // keAccountState at call time. The failure reason is discarded, so a failure shows only as the
    // body returned.
    case CheckedGet: {
        QNetworkAccessManager network;
        QNetworkRequest request { QUrl(url) };
        request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
        request.setRawHeader("Common-Params", "userId=10086");
        QByteArray body;
        QString why;
        KeCheckedGet::get(&network, request, 5000, &body, &why);
        return body;
    }
    }
    // Reached only for a value outside the enum, since every case returns.
    return {};
}

// Tells the server to take the request and never answer it, which leaves only time-outs and limits
// to end the call.
ScriptedHttpServer::Answer silent()
{
    ScriptedHttpServer::Answer a;
    a.silent = true;
    return a;
}

// An answer of body sent after ms milliseconds. The time-out tests measure this value against the
// client's limits.
ScriptedHttpServer::Answer delayed(int ms, const QByteArray &body)
{
    ScriptedHttpServer::Answer a;
    a.delayMs = ms;
    a.body = body;
    return a;
}

} // namespace

// Registers Op with the meta-type system so that addColumn<Op> and QFETCH can carry it.
Q_DECLARE_METATYPE(Op)

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void multipartBytes();
    void headersPerOperation();
    void errorStatus_data();
    void errorStatus();
    void emptyAndClosedReplies_data();
    void emptyAndClosedReplies();
    void timedOperations_data();
    void timedOperations();
    void untimedOperationsGiveUpWhenIdle_data();
    void untimedOperationsGiveUpWhenIdle();
    void nestedRequestsBothSucceed();
    void nestedRequestDoesNotExtendOuterLimit();
    void nestedTimeoutDoesNotCutOuter();
    void redirects_data();
    void redirects();
    void redirectsStayOnTheWeb_data();
    void redirectsStayOnTheWeb();
    void crossHostRedirectDropsCredentials_data();
    void crossHostRedirectDropsCredentials();
    void answersPastTheSizeLimitFail_data();
    void answersPastTheSizeLimitFail();
    void deadlineEndsASteadyTrickle_data();
    void deadlineEndsASteadyTrickle();

private:
    // Both are rebuilt in init. emptyAndClosedReplies resets m_server to close its port, and the
    // next init replaces it.
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<KeHttpClient> m_client;
};

void TestHttpClient::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    QVERIFY(m_server->listen());
    m_client = std::make_unique<KeHttpClient>(m_server->url(QString()));
    // The timedOperations data names these as short 400 ms and long 1500 ms.
    // untimedOperationsGiveUpWhenIdle waits at least 750 ms against the third value, 800.
    m_client->setTimeouts(400, 1500, 800);
    keAccountState().token = QStringLiteral("tok-42");
}

void TestHttpClient::multipartBytes()
{
    m_server->setJson("/v2.4/form", R"({"result":"success"})");
    // The parts come back ordered by name byte by byte: "B" sorts before "a", which sorts before
    // "b". The value 2 is sent as "2", and "x y&z" is sent unescaped.
    const KeParams params { { "b", 2 }, { "a", "x y&z" }, { "B", QStringLiteral("小明") } };
    QCOMPARE(m_client->httpPostForm(m_server->url("/v2.4/form"), params), QByteArray(R"({"result":"success"})"));

    const auto request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    const QByteArray type = request.headers.value("content-type");
    QVERIFY2(type.startsWith("multipart/form-data; boundary="), type);
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    // The boundary may come quoted. Stripping the first and last byte removes the quotes.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);

    QByteArray expected;
    for (const auto &[name, value] : { std::pair<QByteArray, QByteArray> { "B", QStringLiteral("小明").toUtf8() },
             { "a", "x y&z" }, { "b", "2" } }) {
        expected
            += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // The closing delimiter is the boundary with a trailing "--".
    expected += "--" + boundary + "--\r\n";
    QCOMPARE(request.body, expected);
    // Nothing of the client's own besides the multipart body.
    QVERIFY(!request.headers.contains("x-auth-token"));
}

void TestHttpClient::headersPerOperation()
{
    m_server->setJson("/h", "{}");
    KeParams params { { "b", "x y" }, { "a", 1 } };
    m_client->httpGetCommonParams(m_server->url("/h"), params);
    auto r = m_server->lastRequest();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json;charset=UTF-8"));
    QCOMPARE(r.headers.value("x-auth-token"), QByteArray("tok-42"));
    // Parameters are sorted by name and joined as name=value pairs with "&", and values are not
    // percent-encoded, so "x y" keeps its space.
    QCOMPARE(r.headers.value("common-params"), QByteArray("a=1&b=x y"));

    m_client->httpGetWithToken(m_server->url("/h"));
    r = m_server->lastRequest();
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.headers.value("x-auth-token"), QByteArray("tok-42"));

    m_client->httpGetForm(m_server->url("/h"));
    r = m_server->lastRequest();
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(!r.headers.contains("x-auth-token"));

    m_client->httpGet(m_server->url("/h"));
    r = m_server->lastRequest();
    // Plain httpGet sends neither a content type nor the token.
    QVERIFY(!r.headers.contains("content-type"));
    QVERIFY(!r.headers.contains("x-auth-token"));
}

void TestHttpClient::errorStatus_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");
    // The three rows with an empty expected body drop it on an error status, while the methods in
    // the other rows return the server's text anyway.
    QTest::newRow("postForm 500") << PostForm << 500 << QByteArray();
    QTest::newRow("postFormLong 500") << PostFormLong << 500 << QByteArray();
    QTest::newRow("commonParams 500") << GetCommonParams << 500 << QByteArray();
    QTest::newRow("withToken 500") << GetWithToken << 500 << QByteArray("server says no");
    QTest::newRow("form 500") << GetForm << 500 << QByteArray("server says no");
    QTest::newRow("get 500") << Get << 500 << QByteArray("server says no");
    QTest::newRow("postForm 404") << PostForm << 404 << QByteArray();
    QTest::newRow("get 404") << Get << 404 << QByteArray("server says no");
}

void TestHttpClient::errorStatus()
{
    QFETCH(Op, op);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    m_server->setJson("/err", "server says no", status);
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QCOMPARE(call(op, *m_client, m_server->url("/err")), expected);
    // An error status is an answer, so no time-out is signalled.
    QCOMPARE(timeouts.count(), 0);
}

void TestHttpClient::emptyAndClosedReplies_data()
{
    QTest::addColumn<Op>("op");
    // Row names are the enum values as numbers, so PostForm becomes "0" and Get becomes "5".
    for (Op op : { PostForm, PostFormLong, GetCommonParams, GetWithToken, GetForm, Get })
        QTest::newRow(QByteArray::number(op).constData()) << op;
}

void TestHttpClient::emptyAndClosedReplies()
{
    QFETCH(Op, op);
    m_server->setJson("/empty", QByteArray());
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QCOMPARE(call(op, *m_client, m_server->url("/empty")), QByteArray());

    // Nobody listens on the port any more: refused at once, no time-out.
    const QString dead = m_server->url("/x");
    // Destroying the server closes its port, so the second call meets a refused connection.
    m_server.reset();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call(op, *m_client, dead), QByteArray());
    QCOMPARE(timeouts.count(), 0);
    // Far below the long time-out, with room for a slow machine.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

void TestHttpClient::timedOperations_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("timesOut");
    QTest::addColumn<bool>("raises");
    // Limits of this test: short 400 ms, long 1500 ms.
    QTest::newRow("postForm, silent") << PostForm << -1 << true << true;
    // 600 ms is past the 400 ms short limit, so the call fails and signals. Under the long 1500 ms
    // limit the same delay still succeeds.
    QTest::newRow("postForm, 600 ms late") << PostForm << 600 << true << true;
    QTest::newRow("postFormLong, 600 ms late") << PostFormLong << 600 << false << false;
    QTest::newRow("postFormLong, silent") << PostFormLong << -1 << true << true;
    // The call times out, but this operation never emits onTimerOut.
    QTest::newRow("commonParams, silent") << GetCommonParams << -1 << true << false;
    QTest::newRow("postForm, in time") << PostForm << 50 << false << false;
}

void TestHttpClient::timedOperations()
{
    QFETCH(Op, op);
    QFETCH(int, delayMs);
    QFETCH(bool, timesOut);
    QFETCH(bool, raises);
    m_server->setAnswer("/slow", delayMs < 0 ? silent() : delayed(delayMs, "late body"));
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    const QByteArray body = call(op, *m_client, m_server->url("/slow"));
    QCOMPARE(body, timesOut ? QByteArray() : QByteArray("late body"));
    QCOMPARE(timeouts.count(), raises ? 1 : 0);
    // Nothing more arrives later.
    QTest::qWait(50);
    QCOMPARE(timeouts.count(), raises ? 1 : 0);
}

void TestHttpClient::untimedOperationsGiveUpWhenIdle_data()
{
    QTest::addColumn<Op>("op");
    QTest::newRow("withToken") << GetWithToken;
    QTest::newRow("form") << GetForm;
    QTest::newRow("get") << Get;
}

void TestHttpClient::untimedOperationsGiveUpWhenIdle()
{
    QFETCH(Op, op);
    m_server->setAnswer("/never", silent());
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call(op, *m_client, m_server->url("/never")), QByteArray());
    // A silent server is given up after about the 800 ms idle limit, with 50 ms of slack, and with
    // no signal.
    QVERIFY(clock.elapsed() >= 750);
    QCOMPARE(timeouts.count(), 0);
    // A slow but answering server is waited for beyond the idle limit's start.
    m_server->setAnswer("/slow", delayed(400, "slow body"));
    // 400 ms stays inside the 800 ms idle limit, so the answer is taken.
    QCOMPARE(call(op, *m_client, m_server->url("/slow")), QByteArray("slow body"));
}

void TestHttpClient::nestedRequestsBothSucceed()
{
    m_server->setAnswer("/outer", delayed(200, "outer"));
    m_server->setJson("/inner", "inner");
    QByteArray inner;
    // The single-shot fires inside the outer call's waiting loop, so the inner request runs nested
    // within it.
    QTimer::singleShot(30, this, [&] { inner = m_client->httpPostForm(m_server->url("/inner"), { { "n", 1 } }); });
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QCOMPARE(m_client->httpPostForm(m_server->url("/outer"), { { "n", 0 } }), QByteArray("outer"));
    QCOMPARE(inner, QByteArray("inner"));
    QCOMPARE(timeouts.count(), 0);
}

void TestHttpClient::nestedRequestDoesNotExtendOuterLimit()
{
    // The outer request (400 ms) gets no answer; the inner one (1500 ms limit)
    // is answered after 600 ms. The outer must still fail, exactly once.
    m_server->setAnswer("/outer", silent());
    m_server->setAnswer("/inner", delayed(600, "inner"));
    QByteArray inner;
    // The inner request starts at about 30 ms and is answered at about 630 ms, well past the outer
    // call's 400 ms limit, so the outer call's time-out fires while the inner request is still
    // waiting.
    QTimer::singleShot(30, this, [&] { inner = m_client->httpPostFormLong(m_server->url("/inner"), { { "n", 1 } }); });
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QCOMPARE(m_client->httpPostForm(m_server->url("/outer"), { { "n", 0 } }), QByteArray());
    QCOMPARE(inner, QByteArray("inner"));
    QCOMPARE(timeouts.count(), 1);
}

void TestHttpClient::nestedTimeoutDoesNotCutOuter()
{
    m_server->setAnswer("/outer", delayed(500, "outer"));
    m_server->setAnswer("/inner", silent());
    // Starting as "unset" shows that the lambda ran and stored an empty result when the inner call
    // timed out.
    QByteArray inner = "unset";
    QTimer::singleShot(30, this, [&] { inner = m_client->httpPostForm(m_server->url("/inner"), { { "n", 1 } }); });
    QSignalSpy timeouts(m_client.get(), &KeHttpClient::onTimerOut);
    QCOMPARE(m_client->httpPostFormLong(m_server->url("/outer"), { { "n", 0 } }), QByteArray("outer"));
    QCOMPARE(inner, QByteArray());
    // The one signal is the inner call's 400 ms time-out. The outer call's 1500 ms limit is not
    // reached before its answer at 500 ms.
    QCOMPARE(timeouts.count(), 1);
}

void TestHttpClient::redirects_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<bool>("follows");
    QTest::newRow("commonParams") << GetCommonParams << true;
    QTest::newRow("withToken") << GetWithToken << true;
    QTest::newRow("form") << GetForm << true;
    QTest::newRow("get") << Get << false;
}

void TestHttpClient::redirects()
{
    QFETCH(Op, op);
    QFETCH(bool, follows);
    m_server->setRedirect("/one", "/final");
    m_server->setJson("/final", "final body");
    // When a redirect is not followed, the result is the redirect's own body, "moved".
    QCOMPARE(call(op, *m_client, m_server->url("/one")), follows ? QByteArray("final body") : QByteArray("moved"));
    QCOMPARE(m_server->requestsFor("/final").size(), follows ? 1 : 0);
    // Only these two operations send the token, so only they can show whether it reaches the
    // followed request.
    if (op == GetWithToken || op == GetCommonParams)
        QCOMPARE(m_server->requestsFor("/final").value(0, {}).headers.value("x-auth-token"),
            follows ? QByteArray("tok-42") : QByteArray());

    // A loop is followed once, never twice.
    m_server->setRedirect("/loop", m_server->url("/loop").toUtf8());
    QCOMPARE(call(op, *m_client, m_server->url("/loop")), QByteArray("moved"));
    // Operations that follow redirects make the first request and one followed request, then
    // return "moved". httpGet makes only the first.
    QCOMPARE(m_server->requestsFor("/loop").size(), follows ? 2 : 1);
}

void TestHttpClient::redirectsStayOnTheWeb_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("location");
    for (const char *location : { "file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hello" }) {
        // Each scheme gets one row for every redirect-following operation, with the row named
        // after the operation and the location.
        QTest::newRow(QByteArray("commonParams ").append(location).constData())
            << GetCommonParams << QByteArray(location);
        QTest::newRow(QByteArray("withToken ").append(location).constData()) << GetWithToken << QByteArray(location);
        QTest::newRow(QByteArray("form ").append(location).constData()) << GetForm << QByteArray(location);
    }
}

// A redirect to anything but http(s) is not followed: the answer is the
// redirect itself.
void TestHttpClient::redirectsStayOnTheWeb()
{
    QFETCH(Op, op);
    QFETCH(QByteArray, location);
    m_server->setRedirect("/away", location);
    const QByteArray body = call(op, *m_client, m_server->url("/away"));
    // Either an empty body or the redirect's "moved" is accepted. Only content from the other
    // scheme would fail the test.
    QVERIFY2(body.isEmpty() || body == "moved", body.left(200).constData());
}

void TestHttpClient::crossHostRedirectDropsCredentials_data()
{
    QTest::addColumn<Op>("op");
    QTest::newRow("commonParams") << GetCommonParams;
    QTest::newRow("withToken") << GetWithToken;
    QTest::newRow("checkedGet") << CheckedGet;
}

// The token and the signed parameters go only to the host they were made
// for; a redirect to another host (here another port) gets neither.
void TestHttpClient::crossHostRedirectDropsCredentials()
{
    QFETCH(Op, op);
    // A second server on its own port counts as another host for the redirect.
    ScriptedHttpServer other;
    QVERIFY(other.listen());
    other.setJson("/final", "elsewhere");
    m_server->setRedirect("/away", other.url("/final").toUtf8());
    QCOMPARE(call(op, *m_client, m_server->url("/away")), QByteArray("elsewhere"));
    QCOMPARE(m_server->requestsFor("/away").value(0).headers.value("x-auth-token"), QByteArray("tok-42"));
    const ScriptedHttpServer::Request followed = other.requestsFor("/final").value(0);
    QVERIFY(!followed.headers.contains("x-auth-token"));
    QVERIFY(!followed.headers.contains("common-params"));

    // The same host and port keeps them.
    m_server->setRedirect("/near", "/final");
    m_server->setJson("/final", "here");
    QCOMPARE(call(op, *m_client, m_server->url("/near")), QByteArray("here"));
    const ScriptedHttpServer::Request kept = m_server->requestsFor("/final").value(0);
    QCOMPARE(kept.headers.value("x-auth-token"), QByteArray("tok-42"));
    // httpGetWithToken never sends Common-Params, as headersPerOperation shows, so only the other
    // two operations have it to keep.
    QCOMPARE(kept.headers.contains("common-params"), op != GetWithToken);
}

void TestHttpClient::answersPastTheSizeLimitFail_data()
{
    QTest::addColumn<Op>("op");
    QTest::newRow("postForm") << PostForm;
    QTest::newRow("postFormLong") << PostFormLong;
    QTest::newRow("commonParams") << GetCommonParams;
    QTest::newRow("withToken") << GetWithToken;
    QTest::newRow("form") << GetForm;
    QTest::newRow("get") << Get;
}

void TestHttpClient::answersPastTheSizeLimitFail()
{
    QFETCH(Op, op);
    // The second value caps the answer size at 64 KiB. The first, 60000, is far above any delay in
    // this test.
    m_client->setLimits(60000, 64 * 1024);
    m_server->setJson("/big", QByteArray(256 * 1024, 'x'));
    m_server->setJson("/fits", QByteArray(60 * 1024, 'y'));
    // 256 KiB is over the cap, so the body is dropped whole, while 60 KiB fits and comes back
    // unchanged.
    QCOMPARE(call(op, *m_client, m_server->url("/big")), QByteArray());
    QCOMPARE(call(op, *m_client, m_server->url("/fits")), QByteArray(60 * 1024, 'y'));
}

void TestHttpClient::deadlineEndsASteadyTrickle_data()
{
    // Reuses the three untimed operations' rows.
    untimedOperationsGiveUpWhenIdle_data();
}

// The calls without a time limit of their own still end: a server that keeps
// the caller waiting past the overall deadline gets no answer taken.
void TestHttpClient::deadlineEndsASteadyTrickle()
{
    QFETCH(Op, op);
    // With the third time-out raised to 5000 ms and the answer 1500 ms late, only the 300 given to
    // setLimits can end the call below 1400 ms.
    m_client->setTimeouts(400, 1500, 5000);
    m_client->setLimits(300, 1024 * 1024);
    m_server->setAnswer("/slow", delayed(1500, "late"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call(op, *m_client, m_server->url("/slow")), QByteArray());
    QVERIFY(clock.elapsed() < 1400);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
