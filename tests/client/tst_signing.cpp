#include <keaccountstate.h>
#include <kesigning.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

class TestSigning : public QObject
{
    Q_OBJECT
private slots:
    void signSource_data();
    void signSource();
    void signAddsUpperCaseDigest();
    void commonParams();
    void signedQuery();
};

void TestSigning::signSource_data()
{
    QTest::addColumn<KeParams>("params");
    QTest::addColumn<QString>("expected");

    QTest::newRow("upper-case keys first")
        << KeParams { { "b", 2 }, { "a", 1 }, { "B", 3 } } << QStringLiteral("B=3&a=1&b=2");
    QTest::newRow("raw values, nothing escaped")
        << KeParams { { "q", "a b&c=d" }, { "p", "100%" } } << QStringLiteral("p=100%&q=a b&c=d");
    QTest::newRow("utf-8 text") << KeParams { { "name", QStringLiteral("小明") } } << QStringLiteral("name=小明");
    QTest::newRow("numbers in decimal") << KeParams { { "n", 42 }, { "big", qint64(9007199254740993LL) } }
                                        << QStringLiteral("big=9007199254740993&n=42");
    QTest::newRow("empty value") << KeParams { { "token", "" }, { "a", "x" } } << QStringLiteral("a=x&token=");
    QTest::newRow("no params") << KeParams {} << QString();
    QTest::newRow("underscore between cases")
        << KeParams { { "_x", 1 }, { "Z", 2 }, { "a", 3 } } << QStringLiteral("Z=2&_x=1&a=3");
}

void TestSigning::signSource()
{
    QFETCH(KeParams, params);
    QFETCH(QString, expected);
    QCOMPARE(KeSigning::signSource(params), expected);
}

void TestSigning::signAddsUpperCaseDigest()
{
    KeParams params { { "b", 2 }, { "a", 1 }, { "B", 3 } };
    KeSigning::sign(params);
    const QByteArray expected = QCryptographicHash::hash("B=3&a=1&b=2", QCryptographicHash::Md5).toHex().toUpper();
    QCOMPARE(params.value("sign").toString(), QString::fromLatin1(expected));

    // Signing again replaces the old sign instead of signing over it.
    KeSigning::sign(params, false);
    QCOMPARE(params.value("sign").toString(), QString::fromLatin1(expected.toLower()));

    // md5 over the UTF-8 bytes of the text.
    QCOMPARE(KeSigning::md5Hex(QStringLiteral("小明")),
        QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("小明").toUtf8(), QCryptographicHash::Md5).toHex()));
}

void TestSigning::commonParams()
{
    keAccountState().token = QStringLiteral("tok-1");
    KeParams params { { "userId", "7" } };
    KeSigning::addCommonParams(params);
    QCOMPARE(params.value("apiVersion").toString(), QStringLiteral("2.4"));
    QCOMPARE(params.value("appVersion").toString(), QStringLiteral("6.08.01.131"));
    QCOMPARE(params.value("token").toString(), QStringLiteral("tok-1"));
    QVERIFY(QRegularExpression(QStringLiteral("^20\\d{12}$")).match(params.value("timestamp").toString()).hasMatch());
    const QDateTime stamp
        = QDateTime::fromString(params.value("timestamp").toString(), QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 5);
    QCOMPARE(params.value("userId").toString(), QStringLiteral("7"));
    keAccountState().token.clear();
}

void TestSigning::signedQuery()
{
    const KeParams params { { "lessonId", "12" }, { "apiVersion", "2.4" } };
    const QString query = KeSigning::signedQuery(params);
    const QByteArray md5
        = QCryptographicHash::hash("apiVersion=2.4&lessonId=12", QCryptographicHash::Md5).toHex().toUpper();
    QCOMPARE(query, QStringLiteral("apiVersion=2.4&lessonId=12&sign=") + QString::fromLatin1(md5));
}

QTEST_GUILESS_MAIN(TestSigning)
#include "tst_signing.moc"
