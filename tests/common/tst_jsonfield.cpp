// Fields read the same everywhere, as text or as number whichever way the
// service wrote them; and the strict side of the DES helper.
#include <kedes.h>
#include <kejsonfield.h>

#include <QJsonDocument>
#include <QtTest>

#include <openssl/evp.h>

class TestJsonField : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void desRoundTrip_data();
    void desRoundTrip();
    void desLeavesTheDefaultContextAlone();
};

void TestJsonField::fields_data()
{
    // Each row's raw JSON becomes the value of "v" in an object built by fields(); the other
    // columns are what the readers must return for it.
    QTest::addColumn<QByteArray>("json"); // the object's "v"
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("id");
    QTest::newRow("text") << QByteArray("\"abc\"") << "abc" << 0.0 << "0";
    QTest::newRow("decimal text") << QByteArray("\"42\"") << "42" << 42.0 << "42";
    // Quoted digits still give a number (0.25), but id gives "0" because the value is not whole.
    QTest::newRow("fraction as text") << QByteArray("\"0.250000\"") << "0.250000" << 0.25 << "0";
    QTest::newRow("whole number") << QByteArray("42") << "42" << 42.0 << "42";
    QTest::newRow("negative") << QByteArray("-7") << "-7" << -7.0 << "-7";
    QTest::newRow("fraction") << QByteArray("0.25") << "0.25" << 0.25 << "0";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. The expected text and number are
    // the nearest double, 2^53 = 9007199254740992, while id expects every digit kept.
    QTest::newRow("big id") << QByteArray("9007199254740993") << "9007199254740992" << 9007199254740992.0
                            << "9007199254740993";
    // 1e30 lies far above the 64-bit integer maximum of about 9.22e18, so id falls back to "0"
    // while text and number still read it.
    QTest::newRow("beyond 64 bits") << QByteArray("1e30") << "1e+30" << 1e30 << "0";
    // Bool, null and object values give the same results as a missing key: empty text, 0 and "0".
    QTest::newRow("bool") << QByteArray("true") << "" << 0.0 << "0";
    QTest::newRow("null") << QByteArray("null") << "" << 0.0 << "0";
    QTest::newRow("object") << QByteArray("{}") << "" << 0.0 << "0";
}

void TestJsonField::fields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, id);
    // Wrapping the row as {"v":...} lets bare scalars such as 42 or true be parsed as a member
    // value.
    const QJsonObject object = QJsonDocument::fromJson("{\"v\":" + json + "}").object();
    QVERIFY(object.contains("v"));
    QCOMPARE(KeJsonField::text(object, "v"), text);
    // string() accepts JSON strings only: it matches text for quoted rows and is empty for every
    // other row.
    QCOMPARE(KeJsonField::string(object, "v"), json.startsWith('"') ? text : QString());
    QCOMPARE(KeJsonField::number(object, "v"), number);
    QCOMPARE(KeJsonField::id(object, "v"), id);
    QCOMPARE(KeJsonField::text(object, "missing"), QString());
    QCOMPARE(KeJsonField::number(object, "missing"), 0.0);
    QCOMPARE(KeJsonField::id(object, "missing"), QStringLiteral("0"));
}

void TestJsonField::desRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one block less one") << QByteArray("1234567");
    QTest::newRow("whole block") << QByteArray("12345678");
    QTest::newRow("name") << QByteArray("classroom.sandbox.kelo");
}

void TestJsonField::desRoundTrip()
{
    QFETCH(QByteArray, plain);
    const QByteArray key("kelo2026");
    const QByteArray cipher = KeDes::encryptEcb(key, plain);
    // The ciphertext is rounded up to whole 8-byte blocks and always gains at least one block. 7
    // bytes give (0+1)*8 = 8, 8 bytes give (1+1)*8 = 16, 22 bytes give 24, and empty input gives
    // 8.
    QCOMPARE(cipher.size(), (plain.size() / 8 + 1) * 8);
    QCOMPARE(KeDes::decryptEcb(key, cipher), plain.isEmpty() ? QByteArray() : plain);
    // The strict form refuses what the lenient one passes through.
    QCOMPARE(KeDes::decryptEcb(key, cipher + "abc"), QByteArray());
    // A 5-byte key, shorter than the 8 bytes used above, is refused with an empty result.
    QCOMPARE(KeDes::decryptEcb("short", cipher), QByteArray());
    // Encrypting 8 bytes yields 16. Keeping the first 8 drops the final fill block, so decryptEcb
    // refuses it, while decryptEcbBlocks decrypts the block as it stands.
    const QByteArray noFill = KeDes::encryptEcb(key, "12345678").left(8);
    QCOMPARE(KeDes::decryptEcb(key, noFill), QByteArray());
    QCOMPARE(KeDes::decryptEcbBlocks(key, noFill), QByteArray("12345678"));
}

// The legacy algorithms serve the DES helper only: after it has run, the
// process's default OpenSSL context still offers no DES.
void TestJsonField::desLeavesTheDefaultContextAlone()
{
    // The helper runs first, so whatever it loads has already happened before the default context
    // is queried.
    QVERIFY(!KeDes::encryptEcb("12345678", "text").isEmpty());
    // A null library context queries the process default; a null result means DES is not offered
    // there.
    EVP_CIPHER *des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    const bool offered = des != nullptr;
    // The cipher is freed before the check so that an early return from QVERIFY does not leak it.
    EVP_CIPHER_free(des);
    QVERIFY(!offered);
    // What the default context does offer still works.
    EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    QVERIFY(aes != nullptr);
    EVP_CIPHER_free(aes);
}

// Builds a test main around QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestJsonField)
#include "tst_jsonfield.moc"
