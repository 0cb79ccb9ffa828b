// What the client writes into the courseware launch file is what the
// classroom reads back, awkward values included.
#include <kelaunchfiles.h>
#include <studentdata.h>

#include <QtTest>

// Writes one courseware launch file for each data row with KeLaunchFiles::coursewareFile and reads
// it back through StudentData::parseLaunchText. It checks that the token, lesson id, versions,
// password hash, device info and lesson status come back unchanged. The rows include quotes,
// braces, hashes, a placeholder, multibyte text and a lesson id above 2^53, which a conversion
// through double could not hold exactly. The user name is compared only when the row is not a
// small class. The room must always end with exactly one student.
class TestLaunchRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void coursewareFile_data();
    void coursewareFile();
};

void TestLaunchRoundTrip::coursewareFile_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<qint64>("lessonId");
    QTest::addColumn<bool>("miniClass");
    QTest::newRow("plain") << "tok-1"
                           << "13800138000" << qint64(880001) << false;
    // The token mixes a double quote, both braces, three hashes, a %2 placeholder and a backslash,
    // and the user name puts quotes inside non-ASCII text, so any escaping must survive the round
    // trip.
    QTest::newRow("quotes, braces, ###, %2") << R"(a"b}{c###d%2\e)"
                                             << "林小雨 \"x\"" << qint64(42) << false;
    QTest::newRow("64-bit id") << "t"
                               << "u" << qint64(9007199254740993LL) << false;
    QTest::newRow("small class") << "tok-2"
                                 << "n" << qint64(7) << true;
}

void TestLaunchRoundTrip::coursewareFile()
{
    QFETCH(QString, token);
    QFETCH(QString, userName);
    QFETCH(qint64, lessonId);
    QFETCH(bool, miniClass);
    KeLaunchFiles::CoursewareValues values;
    values.passwordHash = "0123456789abcdef0123456789abcdef";
    values.apiVersion = "5.0";
    values.appVersion = "6.08.01.131";
    values.deviceInfo = "LENOVO|SKU";
    values.userId = "10086";
    values.token = token;
    values.lessonId = lessonId;
    values.lessonStatus = 1;
    values.userName = userName;
    values.miniClass = miniClass;
    const QByteArray bytes = KeLaunchFiles::coursewareFile(values);
    QVERIFY(!bytes.contains(values.passwordHash.toUtf8() + "x")); // sanity
    QVERIFY(!QString::fromUtf8(bytes).contains(QStringLiteral("kelo2026")));

    StudentData room;
    room.parseLaunchText(QString::fromUtf8(bytes));
    QCOMPARE(room.m_token, token);
    // The lesson id comes back as decimal text, so 9007199254740993 must come back digit for digit
    // rather than rounded to a neighbouring double.
    QCOMPARE(room.m_lessonId, QString::number(lessonId));
    QCOMPARE(room.m_apiVersion, QStringLiteral("5.0"));
    QCOMPARE(room.m_appVersion, QStringLiteral("6.08.01.131"));
    QCOMPARE(room.m_md5Pwd, values.passwordHash);
    QCOMPARE(room.m_deviceInfo, QStringLiteral("LENOVO|SKU"));
    QCOMPARE(room.m_lessonStatus, QStringLiteral("1"));
    // In the small-class row the read-back user name is not compared.
    if (!miniClass)
        QCOMPARE(room.m_userName, userName);
    QCOMPARE(room.m_studentList.size(), 1);
}

QTEST_GUILESS_MAIN(TestLaunchRoundTrip)
#include "tst_launchroundtrip.moc"
