// Grades from measured figures: the last-mile grade, the device test's
// internet grade and volumes from levels.

#include <kemediaquality.h>

#include <QtTest>

#include <limits>

// KeMediaQuality's grading functions are checked against fixed tables of inputs.
class TestMediaQuality : public QObject
{
    Q_OBJECT

private slots:
    void grade_data()
    {
        QTest::addColumn<int>("rtt");
        QTest::addColumn<double>("loss");
        QTest::addColumn<int>("expected");
        // Either figure alone raises the grade: 20 ms with 5 % loss is as poor as 200 ms with
        // none. An rtt of -1 or 100 % loss gives 6.
        QTest::newRow("loopback") << 1 << 0.0 << 1;
        QTest::newRow("good") << 80 << 1.0 << 2;
        QTest::newRow("poor") << 200 << 0.0 << 3;
        QTest::newRow("poor by loss") << 20 << 5.0 << 3;
        QTest::newRow("bad") << 400 << 10.0 << 4;
        QTest::newRow("very bad") << 900 << 0.0 << 5;
        QTest::newRow("very bad by loss") << 10 << 40.0 << 5;
        QTest::newRow("no answer") << -1 << 0.0 << 6;
        QTest::newRow("all lost") << 10 << 100.0 << 6;
    }
    void grade()
    {
        QFETCH(int, rtt);
        QFETCH(double, loss);
        QFETCH(int, expected);
        QCOMPARE(KeMediaQuality::grade(rtt, loss), expected);
    }

    void internetGrade_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("grade");
        // Quality 1–2 maps to 3, 3–4 to 2, 5 to 1, and 0, 6, 7 and -1 all map to 0.
        for (auto [q, g] :
            { std::pair { 0, 0 }, { 1, 3 }, { 2, 3 }, { 3, 2 }, { 4, 2 }, { 5, 1 }, { 6, 0 }, { 7, 0 }, { -1, 0 } })
            QTest::addRow("quality %d", q) << q << g;
    }
    void internetGrade()
    {
        QFETCH(int, quality);
        QFETCH(int, grade);
        QCOMPARE(KeMediaQuality::internetGrade(quality), grade);
    }

    void volumeFromDb_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<int>("volume");
        // The rows fit a linear map from -60..0 dB onto 0..255: -30 dB gives 127.5, expected as
        // 128. Values above 0 dB clamp to 255, and -60 dB, -inf and NaN give 0.
        QTest::newRow("full scale") << 0.0 << 255;
        QTest::newRow("above full scale") << 3.0 << 255;
        QTest::newRow("half way") << -30.0 << 128;
        QTest::newRow("floor") << -60.0 << 0;
        QTest::newRow("silence") << -std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    }
    void volumeFromDb()
    {
        QFETCH(double, db);
        QFETCH(int, volume);
        QCOMPARE(KeMediaQuality::volumeFromDb(db), volume);
    }
};

QTEST_GUILESS_MAIN(TestMediaQuality)
#include "tst_mediaquality.moc"
