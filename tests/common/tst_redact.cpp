// What log lines may show of requests, answers, launch records and room
// frames: the secrets' values go, the rest of the line stays readable.
#include <keredact.h>

#include <QUrl>
#include <QtTest>

class TestRedact : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void urls_data();
    void urls();
};

void TestRedact::text_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // In JSON only the token's value is replaced; key, quotes and the neighbouring userId stay as
    // they were.
    QTest::newRow("login answer") << R"({"data":{"token":"t0k3n","userId":"42"},"result":"success"})"
                                  << R"({"data":{"token":"***","userId":"42"},"result":"success"})";
    // In query-style text, each secret value is masked up to the next '&'.
    QTest::newRow("signing text") << "apiVersion=2.4&appVersion=6.08&sign=ABCDEF&timestamp=1&token=t0k3n"
                                  << "apiVersion=2.4&appVersion=6.08&sign=***&timestamp=1&token=***";
    // A secret key is found inside a frame that has a text prefix before the JSON.
    QTest::newRow("entry message")
        << R"(1#SYSTEM{"command":"enterRoom","content":{"MD5Pwd":"e10adc39","phone":"138"},"domain":"system"})"
        << R"(1#SYSTEM{"command":"enterRoom","content":{"MD5Pwd":"***","phone":"138"},"domain":"system"})";
    // miniClassToken is masked as well as token, while userId and lessonId stay.
    QTest::newRow("launch argument") << "appurl://?userId=1&token=abc&miniClassToken=xyz&lessonId=9"
                                     << "appurl://?userId=1&token=***&miniClassToken=***&lessonId=9";
    QTest::newRow("certificate and app id") << R"({"appid": "app-1","certificate": "c3rt","userId": "1"})"
                                            << R"({"appid": "app-1","certificate": "***","userId": "1"})";
    QTest::newRow("keys") << R"({"appKey":"k1","channelKey":"k2","qqSign":"s","userSig":"u","docId":"d"})"
                          << R"({"appKey":"***","channelKey":"***","qqSign":"***","userSig":"***","docId":"d"})";
    // passWord shows that this key spelling is matched as well as password.
    QTest::newRow("passwords") << "password=secret&pwd=p&passWord=q&name=me"
                               << "password=***&pwd=***&passWord=***&name=me";
    // Header form with ": " and pair form with "=" are both masked.
    QTest::newRow("header") << "X-AUTH-TOKEN: abc"
                            << "X-AUTH-TOKEN: ***";
    QTest::newRow("header as pair") << "X-AUTH-TOKEN=abc"
                                    << "X-AUTH-TOKEN=***";
    // The escaped quote does not end the value early; everything up to the real closing quote is
    // masked.
    QTest::newRow("escaped quote") << R"({"token":"a\"b","x":"1"})"
                                   << R"({"token":"***","x":"1"})";
    // An unquoted number is replaced by *** with no quotes added.
    QTest::newRow("number value") << R"({"token":12345,"n":1})"
                                  << R"({"token":***,"n":1})";
    // Keys that merely contain sign, signal or key, such as designId and keyword, are left as they
    // are.
    QTest::newRow("nothing secret") << R"({"designId":"1","signal":"2","keyword":"3"})"
                                    << R"({"designId":"1","signal":"2","keyword":"3"})";
    // An empty value stays empty rather than becoming ***.
    QTest::newRow("empty value") << "token=&a=1"
                                 << "token=&a=1";
}

void TestRedact::text()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(KeRedact::text(in), out);
    // The byte-array overload, given the UTF-8 of the same input, must give the same output.
    QCOMPARE(KeRedact::text(in.toUtf8()), out);
}

void TestRedact::urls_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The whole query is dropped, not masked.
    QTest::newRow("query") << "http://127.0.0.1:8080/v2.4/user/login?token=abc&sign=X"
                           << "http://127.0.0.1:8080/v2.4/user/login";
    // User name, password and fragment are removed, while scheme, host and path stay.
    QTest::newRow("user info") << "https://me:pw@127.0.0.1/a#frag"
                               << "https://127.0.0.1/a";
    QTest::newRow("plain") << "http://127.0.0.1/a/b.png"
                           << "http://127.0.0.1/a/b.png";
}

void TestRedact::urls()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(KeRedact::url(in), out);
    // The QUrl overload must agree with the string overload.
    QCOMPARE(KeRedact::url(QUrl(in)), out);
}

QTEST_GUILESS_MAIN(TestRedact)
#include "tst_redact.moc"
