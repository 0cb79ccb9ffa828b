/*
 * Checks KeRoomLayout::compute against worked pixel values for several screen sizes, and checks
 * the names and order of the values it exports. It also checks the taskbar-height thresholds for
 * the window icon and KeLaunchFile's choice of data folder. Each layout row lists the computed
 * fields in three groups, so one row states a whole screen.
 */
#include <kelaunchfile.h>
#include <keroomlayout.h>

#include <QtTest>

class TestRoomLayout : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void contextNamesInOrder();
    void icon_data();
    void icon();
    void dataFolder();
};

// The full board is centred: for 1920x1080 it is 1696x954, so x = (1920 - 1696) / 2 = 112 and y =
// (1080 - 954) / 2 = 63. midWidth and midHeight are compared exactly as doubles, and each equals
// the middle size times 0.82, e.g. 1536 * 0.82 = 1259.52.
void TestRoomLayout::layout_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("old");
    // full: width, height, x, y; middle board before scaling: width, height, x, y, ys
    QTest::addColumn<QList<int>>("full");
    QTest::addColumn<QList<int>>("middle");
    // left width, left mid width, left mid height, right width, right x, left x, left y
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<double>("midWidth");
    QTest::addColumn<double>("midHeight");

    QTest::newRow("1920x1080") << 1920 << 1080 << false << QList<int> { 1696, 954, 112, 63 }
                               << QList<int> { 1536, 864, 116, 108, 156 }
                               << QList<int> { 114, 88, 1032, 266, 1654, 14, 24 } << 1259.52 << 708.48;
    QTest::newRow("1920x1080 old") << 1920 << 1080 << true << QList<int> { 1728, 1080, 96, 0 }
                                   << QList<int> { 1536, 960, 116, 60, 108 }
                                   << QList<int> { 114, 88, 1032, 266, 1654, 14, 24 } << 1259.52 << 787.2;
    QTest::newRow("1440x900") << 1440 << 900 << false << QList<int> { 1440, 810, 0, 45 }
                              << QList<int> { 1152, 648, 87, 126, 162 } << QList<int> { 86, 66, 860, 200, 1240, 10, 20 }
                              << 944.64 << 531.36;
    // r = (768 - 85) / 9 = 75.9, u = 75; v = min(75.9, 1096 / 16 = 68.5) = 68.
    QTest::newRow("1366x768") << 1366 << 768 << false << QList<int> { 1200, 675, 83, 46 }
                              << QList<int> { 1088, 612, 85, 78, 112 } << QList<int> { 81, 62, 733, 189, 1177, 11, 17 }
                              << 892.16 << 501.84;
    // A screen narrower than 16:9: the width bounds the full board.
    QTest::newRow("1024x768") << 1024 << 768 << false << QList<int> { 1024, 576, 0, 96 }
                              << QList<int> { 816, 459, 63, 154, 180 } << QList<int> { 61, 46, 733, 142, 882, 8, 17 }
                              << 669.12 << 376.38;
}

void TestRoomLayout::layout()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, old);
    QFETCH(QList<int>, full);
    QFETCH(QList<int>, middle);
    QFETCH(QList<int>, columns);
    QFETCH(double, midWidth);
    QFETCH(double, midHeight);

    // compute is static and returns the whole layout by value, so each row starts fresh.
    const KeRoomLayout l = KeRoomLayout::compute(w, h, old);
    QCOMPARE((QList<int> { l.fullWidth, l.fullHeight, l.fullWidthX, l.fullHeightY }), full);
    QCOMPARE((QList<int> { l.middleWidth, l.middleHeight, l.midWidthX, l.midHeightY, l.midHeightYs }), middle);
    QCOMPARE((QList<int> { l.leftWidth, l.leftMidWidth, l.leftMidHeight, l.rightWidth, l.rightWidthX, l.leftWidthX,
                 l.leftWidthY }),
        columns);
    QCOMPARE(l.midWidth, midWidth);
    QCOMPARE(l.midHeight, midHeight);
    // These fields follow the screen unchanged: the full size is the screen's, both columns take
    // its height, and the right column starts at y 0.
    QCOMPARE(l.fullWidths, w);
    QCOMPARE(l.fullHeights, h);
    QCOMPARE(l.leftHeight, h);
    QCOMPARE(l.rightHeight, h);
    QCOMPARE(l.rightWidthY, 0);
}

void TestRoomLayout::contextNamesInOrder()
{
    const auto values = KeRoomLayout::compute(1920, 1080, false).contextValues();
    QStringList names;
    for (const auto &v : values)
        names << v.first;
    QCOMPARE(names,
        (QStringList { "disibleOss", "fullWidths", "fullHeights", "fullWidth", "fullHeight", "fullWidthX",
            "fullHeightY", "midWidth", "midHeight", "midWidthX", "midHeightY", "midHeightYs", "leftWidth", "leftHeight",
            "leftMidWidth", "leftMidHeight", "leftWidthX", "leftWidthY", "rightWidth", "rightHeight", "rightWidthX",
            "rightWidthY" }));
    QCOMPARE(values.at(0).second, QVariant(true));
    QCOMPARE(values.at(7).second.userType(), int(QMetaType::Double));
    QCOMPARE(values.at(3).second.userType(), int(QMetaType::Int));
}

// The rows sit on each side of the thresholds: below 96 gives the 64 icon, 96 to 191 gives 128,
// and 192 and above gives 256.
void TestRoomLayout::icon_data()
{
    QTest::addColumn<int>("taskbar");
    QTest::addColumn<QString>("icon");
    QTest::newRow("none") << 0 << ":/images/stu64.ico";
    QTest::newRow("95") << 95 << ":/images/stu64.ico";
    QTest::newRow("96") << 96 << ":/images/stu128.ico";
    QTest::newRow("191") << 191 << ":/images/stu128.ico";
    QTest::newRow("192") << 192 << ":/images/stu256.ico";
}

void TestRoomLayout::icon()
{
    QFETCH(int, taskbar);
    // QTEST fetches the "icon" column itself and compares the result against it.
    QTEST(KeRoomLayout::iconForTaskbar(taskbar), "icon");
}

void TestRoomLayout::dataFolder()
{
    // An empty documents path falls back to a fixed drive path; any other path gets "/Kelo/temp/"
    // appended, trailing slash included.
    QCOMPARE(KeLaunchFile::dataFolderFor(QString()), QStringLiteral("C:/Kelo/temp/"));
    QCOMPARE(KeLaunchFile::dataFolderFor(QStringLiteral("/home/s/Documents")),
        QStringLiteral("/home/s/Documents/Kelo/temp/"));
}

QTEST_GUILESS_MAIN(TestRoomLayout)
#include "tst_roomlayout.moc"
