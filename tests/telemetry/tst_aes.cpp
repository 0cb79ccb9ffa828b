/*
 * Checks the AES class and KeTextEncryptor from outside. encrypt() keys a fresh AES and encrypts
 * one buffer in a given mode, and opensslCbc() gives libcrypto's AES-128-CBC with PKCS#7 padding
 * as a second opinion. The tests compare against fixed known-answer vectors, check that chaining
 * carries across Encrypt calls until ResetChain(), that bad key, block or length sizes write
 * nothing, and the rounds table. For the encryptor they check the padded Base64 length, that key
 * and IV bytes past 16 are ignored, agreement with libcrypto for lengths 0 to 70, and that short
 * keys or IVs are refused.
 */
#include <aes.h>
#include <ketextencryptor.h>

#include <openssl/evp.h>

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typo shortens the value instead of
    // failing.
    return QByteArray::fromHex(text);
}

QByteArray encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain, int mode)
{
    AES aes;
    // The block size is fixed at 16 and the key length is taken from the key. A refused key
    // returns a marker text that cannot equal a hex vector, so the comparison fails visibly.
    if (!aes.MakeKey(key, iv, key.size(), 16))
        return "unkeyed";
    // The output is as long as the input, because the modes tested here add no padding.
    QByteArray out(plain.size(), '\0');
    aes.Encrypt(reinterpret_cast<const unsigned char *>(plain.constData()),
        reinterpret_cast<unsigned char *>(out.data()), size_t(plain.size()), mode);
    return out;
}

// libcrypto's own AES-128-CBC with PKCS#7, as the reference.
QByteArray opensslCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // 32 spare bytes leave room for the padding block that EncryptFinal adds, up to 16 bytes.
    QByteArray out(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
        reinterpret_cast<const unsigned char *>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Trimmed to what was produced: 5 plain bytes give 0 from the update and 16 from the final
    // step.
    out.resize(n + tail);
    return out;
}

// The shared vectors: a 64-byte, four-block plaintext, a 16-byte key and a 16-byte IV.
const char kSp800Plain[] = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kSp800Key128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kSp800Iv[] = "000102030405060708090a0b0c0d0e0f";

} // namespace

class TestAes : public QObject
{
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void chainingCarriesAcrossCalls();
    void refusedSizes_data();
    void refusedSizes();
    void roundsTable();
    void encryptor_data();
    void encryptor();
    void encryptorMatchesOpenSsl();
    void encryptorRefusesShortKey();
};

void TestAes::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("cipher");

    // ECB uses no IV, so those rows pass zeros.
    const QByteArray zero(16, '\0');
    // FIPS-197 appendix C and B.
    QTest::newRow("FIPS-197 C.1 AES-128")
        << hex("000102030405060708090a0b0c0d0e0f") << zero << hex("00112233445566778899aabbccddeeff") << int(AES::ECB)
        << hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("FIPS-197 C.2 AES-192")
        << hex("000102030405060708090a0b0c0d0e0f1011121314151617") << zero << hex("00112233445566778899aabbccddeeff")
        << int(AES::ECB) << hex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("FIPS-197 C.3 AES-256")
        << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f") << zero
        << hex("00112233445566778899aabbccddeeff") << int(AES::ECB) << hex("8ea2b7ca516745bfeafc49904b496089");
    QTest::newRow("FIPS-197 B") << hex(kSp800Key128) << zero << hex("3243f6a8885a308d313198a2e0370734") << int(AES::ECB)
                                << hex("3925841d02dc09fbdc118597196a0b32");
    // SP 800-38A F.1.1, F.2.1, F.2.5, F.3.13.
    QTest::newRow("SP800-38A ECB-AES128") << hex(kSp800Key128) << zero << hex(kSp800Plain) << int(AES::ECB)
                                          << hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                                                 "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
    QTest::newRow("SP800-38A CBC-AES128") << hex(kSp800Key128) << hex(kSp800Iv) << hex(kSp800Plain) << int(AES::CBC)
                                          << hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                                 "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("SP800-38A CBC-AES256") << hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
                                          << hex(kSp800Iv) << hex(kSp800Plain) << int(AES::CBC)
                                          << hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                                 "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    QTest::newRow("SP800-38A CFB128-AES128") << hex(kSp800Key128) << hex(kSp800Iv) << hex(kSp800Plain) << int(AES::CFB)
                                             << hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                                                    "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
}

void TestAes::knownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plain);
    QFETCH(int, mode);
    QFETCH(QByteArray, cipher);
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(encrypt(key, iv, plain, mode).toHex(), cipher.toHex());
}

void TestAes::chainingCarriesAcrossCalls()
{
    // Block by block in separate calls gives the same as one call.
    for (int mode : { int(AES::CBC), int(AES::CFB) }) {
        AES aes;
        // Only the key and IV are given; the comparison below expects the same result as encrypt()
        // with an explicit 16-byte key and block.
        QVERIFY(aes.MakeKey(hex(kSp800Key128), hex(kSp800Iv)));
        const QByteArray plain = hex(kSp800Plain);
        QByteArray out(plain.size(), '\0');
        // Four calls of one block each on the same object, so each call must pick up the chain the
        // previous one left.
        for (int at = 0; at < plain.size(); at += 16)
            aes.Encrypt(reinterpret_cast<const unsigned char *>(plain.constData()) + at,
                reinterpret_cast<unsigned char *>(out.data()) + at, 16, mode);
        QCOMPARE(out, encrypt(hex(kSp800Key128), hex(kSp800Iv), plain, mode));
        // ResetChain goes back to the IV, so the first block encrypted again must match the first
        // cipher block.
        aes.ResetChain();
        QByteArray again(16, '\0');
        aes.Encrypt(reinterpret_cast<const unsigned char *>(plain.constData()),
            reinterpret_cast<unsigned char *>(again.data()), 16, mode);
        QCOMPARE(again, out.left(16));
    }
}

void TestAes::refusedSizes_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("length");
    // Refused: key lengths other than 16, 24 and 32, a stated length longer than the key, block
    // sizes other than 16, and lengths that are not a positive multiple of 16.
    QTest::newRow("key 15") << QByteArray(15, 'k') << 15 << 16 << 16;
    QTest::newRow("key 20") << QByteArray(20, 'k') << 20 << 16 << 16;
    QTest::newRow("key shorter than its length") << QByteArray(16, 'k') << 32 << 16 << 16;
    QTest::newRow("block 12") << QByteArray(16, 'k') << 16 << 12 << 12;
    QTest::newRow("block 24, no wide blocks here") << QByteArray(16, 'k') << 16 << 24 << 24;
    QTest::newRow("length not a block multiple") << QByteArray(16, 'k') << 16 << 16 << 20;
    QTest::newRow("length 0") << QByteArray(16, 'k') << 16 << 16 << 0;
}

void TestAes::refusedSizes()
{
    QFETCH(QByteArray, key);
    QFETCH(int, keyLength);
    QFETCH(int, blockSize);
    QFETCH(int, length);
    AES aes;
    // The return value is ignored: whether MakeKey refuses or Encrypt does, the output must stay
    // zero.
    aes.MakeKey(key, QByteArray(32, 'c'), keyLength, blockSize);
    // Both buffers are 64 bytes, more than any row's length, so only a refusal can leave the
    // output all zero.
    QByteArray in(64, 'x'), out(64, '\0');
    aes.Encrypt(reinterpret_cast<const unsigned char *>(in.constData()), reinterpret_cast<unsigned char *>(out.data()),
        size_t(length), AES::CBC);
    QCOMPARE(out, QByteArray(64, '\0')); // nothing written
}

void TestAes::roundsTable()
{
    // Rows are block sizes and columns are key sizes, and the larger of the two decides: a 16-byte
    // key with 24-byte blocks gives 12.
    const int expected[3][3] = { { 10, 12, 14 }, { 12, 12, 14 }, { 14, 14, 14 } };
    const int sizes[3] = { 16, 24, 32 };
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
            QCOMPARE(AES::roundsFor(sizes[k], sizes[b]), expected[b][k]);
    // A key size outside the table gives 0 rounds.
    QCOMPARE(AES::roundsFor(8, 16), 0);
}

void TestAes::encryptor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base64Length");
    // Base64 of n bytes takes 4·ceil(n/3) characters. Padding brings 0 to 15 bytes up to 16 (24
    // characters) and 16 bytes up to 32 (44 characters).
    QTest::newRow("empty: one block of padding") << QString() << 24;
    QTest::newRow("15 bytes") << QString(15, 'a') << 24;
    QTest::newRow("16 bytes: a whole block more") << QString(16, 'a') << 44;
    QTest::newRow("utf-8 text") << QStringLiteral("星桥在线") << 24; // 12 bytes
}

void TestAes::encryptor()
{
    QFETCH(QString, text);
    QFETCH(int, base64Length);
    const KeTextEncryptor encryptor("3f9a0c5e7b21d846", "QuietHarborLight");
    const QString out = encryptor.encrypt(text);
    QCOMPARE(out.size(), base64Length);
    // A single line, with no breaks inside the Base64.
    QVERIFY(!out.contains('\n'));
    // A longer key gives the same as its first 16 bytes.
    QCOMPARE(KeTextEncryptor("3f9a0c5e7b21d846ffffffffffffffff", "QuietHarborLightXYZ").encrypt(text), out);
}

void TestAes::encryptorMatchesOpenSsl()
{
    const QByteArray key = "3f9a0c5e7b21d846", iv = "QuietHarborLight";
    const KeTextEncryptor encryptor(key, iv);
    // One fixed expected text pins the Base64 form itself, not only the bytes.
    QCOMPARE(encryptor.encrypt(QStringLiteral("hello")), QStringLiteral("7XrLAIts0DrJw+Vrqf5+QQ=="));
    // Seeded, so that a failing text comes back on the next run.
    QRandomGenerator random(20261213);
    // Lengths 0 to 70 pass the block boundaries 16, 32, 48 and 64, where padding adds a whole
    // block.
    for (int length = 0; length <= 70; ++length) {
        QByteArray plain(length, '\0');
        // Printable ASCII only (32..126, the upper bound being exclusive), so the failure message
        // prints the plaintext as text.
        for (char &c : plain)
            c = char(random.bounded(32, 127));
        QVERIFY2(encryptor.encryptBytes(plain).toHex() == opensslCbc(key, iv, plain).toHex(), plain.constData());
    }
}

void TestAes::encryptorRefusesShortKey()
{
    // A 15-byte key makes the encryptor invalid, and encrypt() then gives an empty string; a
    // 5-byte IV makes it invalid too.
    const KeTextEncryptor shortKey("0123456789abcde", "QuietHarborLight");
    QVERIFY(!shortKey.isValid());
    QCOMPARE(shortKey.encrypt(QStringLiteral("x")), QString());
    QVERIFY(!KeTextEncryptor("3f9a0c5e7b21d846", "short").isValid());
}

QTEST_GUILESS_MAIN(TestAes)
#include "tst_aes.moc"
