/*
 * Tests desktop platform helpers in one binary: the single-instance guard, ending processes by
 * image name, the notifier's boxes and replaceable handler, font warm-up running beside the font
 * database, and the scene-graph backend chosen from an OpenGL renderer string. main doubles as a
 * helper process. Started with the hold argument and a key, it takes the guard, prints "held" and
 * sleeps until it is killed, which guardSurvivesKilledHolder uses to test a holder that dies
 * without releasing. Otherwise main creates a QApplication and runs the slots through
 * QTest::qExec.
 */
#include <fontwarmup.h>
#include <notifier.h>
#include <processcontrol.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// The test binary doubles as a second process that holds a guard.
static const char kHoldArg[] = "--hold-guard";

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void renderThreadOnlyWithAGraphicsProcessor_data();
    void renderThreadOnlyWithAGraphicsProcessor();
    void guardRefusesSecondHolder();
    void guardSurvivesKilledHolder();
    void guardFollowsNoPlantedLink();
    void taskkillEndsOnlyThatImage();
    void programPathDropsExe();
    void headlessNotifierAccepts();
    void notifierHandlerIsReplaceable();
    void notifierBoxSpeaksChinese_data();
    void notifierBoxSpeaksChinese();
    void fontWarmupBesideTheFontDatabase_data();
    void fontWarmupBesideTheFontDatabase();
};

// The key includes this process's PID so separate runs do not share a guard. The checks show that
// acquire succeeds again for the holder, fails for another object with the same key, and succeeds
// for that object after release.
void TestPlatform::guardRefusesSecondHolder()
{
    const QString key = QStringLiteral("tst-guard-%1").arg(::getpid());
    KeSingleInstance first(key);
    KeSingleInstance second(key);
    QVERIFY(first.acquire());
    QVERIFY(first.acquire()); // holding it already
    QVERIFY(!second.acquire());
    first.release();
    QVERIFY(!first.isHeld());
    QVERIFY(second.acquire());
}

void TestPlatform::guardSurvivesKilledHolder()
{
    const QString key = QStringLiteral("tst-killed-%1").arg(::getpid());
    QProcess holder;
    // The child is this same binary in hold mode; reading "held" proves it owns the guard before
    // this process tries to take it.
    holder.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(kHoldArg), key });
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("held"));

    KeSingleInstance guard(key);
    QVERIFY(!guard.acquire());
    ::kill(holder.processId(), SIGKILL);
    // SIGKILL gives the holder no chance to release, so the guard must become free through the
    // process ending alone.
    QVERIFY(holder.waitForFinished(5000));
    QVERIFY(guard.acquire());
}

// A link put where the lock file goes is not followed: the file it names is
// neither made nor locked.
void TestPlatform::guardFollowsNoPlantedLink()
{
    const QString key = QStringLiteral("tst-link-%1").arg(::getpid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY(!runtime.isEmpty());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    // The lock path is the runtime directory plus ke-<key>-<uid>.lock, and a symbolic link to a
    // file in another directory is planted there first.
    const QString lock = runtime + QStringLiteral("/ke-%1-%2.lock").arg(key).arg(::getuid());
    QVERIFY(QFile::link(target, lock));
    KeSingleInstance guard(key);
    // acquire must fail on the link and must not create target. After the link is removed it
    // succeeds, and the new lock file has no group or other read or write bits.
    QVERIFY(!guard.acquire());
    QVERIFY(!QFile::exists(target));
    QFile::remove(lock);
    QVERIFY(guard.acquire());
    QCOMPARE(QFileInfo(lock).permissions()
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
}

void TestPlatform::taskkillEndsOnlyThatImage()
{
    QTemporaryDir dir;
    // The names come from the PID modulo 100000, and the two copies of sleep differ only in name,
    // so only the victim name matches.
    const QString victimName = QStringLiteral("kvictim%1").arg(::getpid() % 100000);
    const QString bystanderName = QStringLiteral("kstay%1").arg(::getpid() % 100000);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), dir.filePath(victimName)));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), dir.filePath(bystanderName)));
    QFile::setPermissions(dir.filePath(victimName), QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(dir.filePath(bystanderName), QFile::ReadOwner | QFile::ExeOwner);

    QProcess victim1, victim2, bystander;
    victim1.start(dir.filePath(victimName), { QStringLiteral("30") });
    victim2.start(dir.filePath(victimName), { QStringLiteral("30") });
    bystander.start(dir.filePath(bystanderName), { QStringLiteral("30") });
    QVERIFY(victim1.waitForStarted() && victim2.waitForStarted() && bystander.waitForStarted());

    // taskkill takes a name with .exe and returns how many processes it ended: 2 for the two
    // victims, while the bystander under another name keeps running.
    QCOMPARE(KeProcessControl::instance().taskkill(victimName + QStringLiteral(".exe")), 2);
    QVERIFY(victim1.waitForFinished(3000));
    QVERIFY(victim2.waitForFinished(3000));
    QCOMPARE(bystander.state(), QProcess::Running);
    // A name that matches no process ends nothing and gives 0.
    QCOMPARE(KeProcessControl::instance().taskkill(QStringLiteral("nothing-by-this-name.exe")), 0);
    bystander.kill();
    bystander.waitForFinished();
}

void TestPlatform::programPathDropsExe()
{
    // programPath removes the .exe suffix in either letter case and joins the directory and the
    // name with a slash.
    QCOMPARE(KeProcessControl::instance().programPath(QStringLiteral("/opt/ke"), QStringLiteral("roomview.exe")),
        QStringLiteral("/opt/ke/roomview"));
    QCOMPARE(KeProcessControl::instance().programPath(QStringLiteral("/opt/ke"), QStringLiteral("docpeek.EXE")),
        QStringLiteral("/opt/ke/docpeek"));
}

void TestPlatform::notifierBoxSpeaksChinese_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("buttons");
    // Kinds are passed as int in the data column. Question boxes must have two buttons and the
    // other kinds one, with the Chinese texts listed.
    QTest::newRow("information") << int(KeNotifier::Kind::Information) << QStringList { QStringLiteral("确定") };
    QTest::newRow("critical") << int(KeNotifier::Kind::Critical) << QStringList { QStringLiteral("确定") };
    QTest::newRow("question") << int(KeNotifier::Kind::Question)
                              << QStringList { QStringLiteral("确定"), QStringLiteral("取消") };
}

void TestPlatform::notifierBoxSpeaksChinese()
{
    QFETCH(int, kind);
    QFETCH(QStringList, buttons);
    // The second-copy message, as the desktop shows it.
    const std::unique_ptr<QMessageBox> box = KeNotifier::makeBox(
        KeNotifier::Kind(kind), QStringLiteral("星桥在线"), QStringLiteral("程序已经启动, 请先关闭程序, 再打开."));
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts << button->text();
    // Both lists are sorted so the order in which the box lays out its buttons does not matter.
    texts.sort();
    buttons.sort();
    QCOMPARE(texts, buttons);
    // For every kind, the default button is the one whose text is "确定".
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("确定"));
    QCOMPARE(box->windowTitle(), QStringLiteral("星桥在线"));
}

void TestPlatform::headlessNotifierAccepts()
{
    // Under the offscreen platform no box may block: it is logged and accepted.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("on a display (KE_TEST_PLATFORM=xcb) the box would be shown");
    // Headless, each call returns true as if the box had been accepted, and nothing is shown.
    QVERIFY(KeNotifier::isHeadless());
    QVERIFY(KeNotifier::information(QStringLiteral("星桥在线"), QStringLiteral("配置成功, 程序将自动重启.")));
    QVERIFY(KeNotifier::critical(QStringLiteral("t"), QStringLiteral("x")));
    QVERIFY(KeNotifier::question(QStringLiteral("t"), QStringLiteral("x")));
}

void TestPlatform::notifierHandlerIsReplaceable()
{
    QStringList seen;
    // The handler replaces the default for every kind, and its return value becomes the call's
    // result, so returning false makes question() fail. Kind::Question converts to 3 in the
    // recorded string.
    KeNotifier::setHandler([&](KeNotifier::Kind kind, const QString &title, const QString &text) {
        seen << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(title, text);
        return false;
    });
    QVERIFY(!KeNotifier::question(QStringLiteral("t"), QStringLiteral("q?")));
    QCOMPARE(seen, QStringList { QStringLiteral("3|t|q?") });
    // An empty function puts the default behaviour back.
    KeNotifier::setHandler({});
    // Back to the default: accepted headless (on a display it would be shown).
    if (KeNotifier::isHeadless())
        QVERIFY(KeNotifier::question(QStringLiteral("t"), QStringLiteral("q?")));
}

void TestPlatform::fontWarmupBesideTheFontDatabase_data()
{
    QTest::addColumn<QString>("family");
    // The rows cover an installed family, a family that does not exist and an empty name, and the
    // warm-up must finish for each.
    QTest::newRow("the UI's family") << QStringLiteral("Noto Sans CJK SC");
    QTest::newRow("unknown family") << QStringLiteral("No Such Family 0427");
    QTest::newRow("no family") << QString();
}

// The worker reads the font configuration while the main thread lists and
// loads fonts: neither blocks the other for good nor sees a broken database.
void TestPlatform::fontWarmupBesideTheFontDatabase()
{
    QFETCH(QString, family);
    // The warm-up is started by the constructor, so the font database calls below run while it is
    // still working.
    KeFontWarmup warmup(family);
    const QStringList families = QFontDatabase().families();
    QVERIFY(!families.isEmpty());
    QVERIFY(QFontMetricsF(QFont(family)).height() > 0);
    // wait() returns true once the work is done, and again when asked a second time.
    QVERIFY(warmup.wait());
    QVERIFY(warmup.wait()); // done once, asked again
}

void TestPlatform::renderThreadOnlyWithAGraphicsProcessor_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    // The software rows are renderer strings of CPU rasterisers, including one reached through
    // Direct3D. One hardware row also contains "LLVM", which shows that word alone does not mark a
    // renderer as software.
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("SwiftShader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("WARP through ANGLE") << QByteArray("ANGLE (Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)")
                                        << true;
    QTest::newRow("Intel through ANGLE") << QByteArray("ANGLE (Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0)")
                                         << false;
    QTest::newRow("Mesa Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("virgl") << QByteArray("virgl") << false;
    // An empty renderer string counts as hardware.
    QTest::newRow("none") << QByteArray() << false;
}

void TestPlatform::renderThreadOnlyWithAGraphicsProcessor()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(KeRenderLoop::isSoftwareRenderer(renderer), software);
    // Windows that can do without OpenGL take the raster renderer on a
    // software OpenGL only; the others keep Qt's choice everywhere.
    QCOMPARE(KeRenderLoop::sceneGraphBackend(renderer, KeRenderLoop::SoftwareGl::RasterSceneGraph),
        software ? QStringLiteral("software") : QString());
    // With RenderOnUiThread, the backend stays empty for every renderer, software or not.
    QVERIFY(KeRenderLoop::sceneGraphBackend(renderer, KeRenderLoop::SoftwareGl::RenderOnUiThread).isEmpty());
}

int main(int argc, char *argv[])
{
    // Hold mode returns 2 if the guard is already held. Otherwise it prints "held" and flushes so
    // the parent's waitForReadyRead sees it, then pauses until a signal ends the process.
    if (argc == 3 && qstrcmp(argv[1], kHoldArg) == 0) {
        KeSingleInstance guard(QString::fromLocal8Bit(argv[2]));
        if (!guard.acquire())
            return 2;
        std::printf("held\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    // QApplication is created only after the hold branch, so the helper process runs without one.
    QApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
