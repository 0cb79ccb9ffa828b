#include <kedeployment.h>
#include <kehttpclient.h>
#include <keprocessvalues.h>
#include <kerunconfig.h>
#include <notifier.h>
#include <processcontrol.h>
#include <testenv.h>

#include <QSettings>
#include <QtTest>

namespace {

const QString H = QString::fromUtf8(KeDeployment::kApiHost);
const QString S = QString::fromUtf8(KeDeployment::kStudyHost);

class RecordingProcessControl : public KeProcessControl
{
public:
    int taskkill(const QString &imageName) override
    {
        commands << QStringLiteral("taskkill /im %1 /f").arg(imageName);
        return 0;
    }
    QString programPath(const QString &dir, const QString &imageName) const override { return dir + '/' + imageName; }
    QStringList commands;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestRunConfig : public QObject
{
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void productionFileGainsStageEntry();
    void pathIsBesideTheExecutable();
    void writeEnvironment_data();
    void writeEnvironment();
    void refusedSwitchWritesNothing_data();
    void refusedSwitchWritesNothing();
    void updateStageRestarts();
    void updateStageRefusesUnknownType();

private:
    TestEnv m_env;
};

void TestRunConfig::lookup_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("stageFlag");
    QTest::addColumn<QString>("planPrefix");
    QTest::addColumn<QString>("sqPrefix");

    const QByteArray h = H.toUtf8();
    QTest::newRow("production") << QByteArray("[EnvironmentType]\ntype=1\nisPublic_Test=0\n[V2.4]\nformal=" + h
        + "/v2.4\n") << 1 << H + "/v2.4"
                                << "api"
                                << "http://" << false << "http://"
                                << "http://";
    QTest::newRow("sit01 stage") << QByteArray("[EnvironmentType]\ntype=0\n[V2.4]\nstage=sit01-" + h + "/v2.4\n") << 1
                                 << "sit01-" + H + "/v2.4"
                                 << "sit01"
                                 << "http://sit01-" << true << "http://sit01-"
                                 << "http://sit01-";
    QTest::newRow("stage3") << QByteArray("[EnvironmentType]\ntype=0\n[V2.4]\nstage=stage3-" + h + "/v2.4\n") << 1
                            << "stage3-" + H + "/v2.4"
                            << "stage3"
                            << "http://stage3-" << true << "http://stage3-"
                            << "http://sit01-";
    QTest::newRow("stage") << QByteArray("[EnvironmentType]\ntype=0\n[V2.4]\nstage=stage-" + h + "/v2.4\n") << 1
                           << "stage-" + H + "/v2.4"
                           << "stage"
                           << "http://stage-" << true << "http://stage-"
                           << "http://sit01-";
    QTest::newRow("pre") << QByteArray("[EnvironmentType]\ntype=0\n[V2.4]\nstage=pre-" + h + "/v2.4\n") << 1
                         << "pre-" + H + "/v2.4"
                         << "pre"
                         << "http://pre-" << true << "http://pre-"
                         << "http://sit01-";
    QTest::newRow("dev") << QByteArray("[EnvironmentType]\ntype=0\n[V2.4]\nstage=dev-" + h + "/v2.4\n") << 1
                         << "dev-" + H + "/v2.4"
                         << "dev"
                         << "http://dev-" << true << "http://dev-"
                         << "http://sit01-";
    QTest::newRow("public test") << QByteArray("[EnvironmentType]\ntype=1\nisPublic_Test=1\n[V2.4]\nformal=test-" + h
        + "/v2.4\n") << 1 << "test-" + H + "/v2.4"
                                 << "test"
                                 << "http://test-" << false << "http://test-"
                                 << "http://test-";
    QTest::newRow("public test flag, plain host")
        << QByteArray("[EnvironmentType]\ntype=1\nisPublic_Test=1\n[V2.4]\nformal=" + h + "/v2.4\n") << 1 << H + "/v2.4"
        << "test-api"
        << "http://" << false << "http://"
        << "http://";
    QTest::newRow("other type ignores the file")
        << QByteArray("[EnvironmentType]\ntype=2\n[V2.4]\nformal=sit01-elsewhere/v2.4\nstage=sit01-elsewhere/v2.4\n")
        << 1 << H + "/v2.4"
        << "api"
        << "http://" << false << "http://"
        << "http://sit01-";
    QTest::newRow("study host, production")
        << QByteArray("[EnvironmentType]\ntype=1\n[Study]\nformal=" + S.toUtf8() + "\n") << 0 << S << "api"
        << "http://" << false << "http://"
        << "http://";
    QTest::newRow("study host, stage") << QByteArray("[EnvironmentType]\ntype=0\n[Study]\nstage=sit01-" + S.toUtf8()
        + "\n") << 0 << "sit01-" + S << "sit01"
                                       << "http://sit01-" << true << "http://sit01-"
                                       << "http://sit01-";
    QTest::newRow("empty file reads as a stage without host") << QByteArray() << 1 << H + "/v2.4"
                                                              << ""
                                                              << "http://" << true << "http://"
                                                              << "http://sit01-";
    QTest::newRow("garbled file") << QByteArray("\x01\x02[[[=\n\xff\xfe type==x\n[V2.4\nformal") << 1 << H + "/v2.4"
                                  << ""
                                  << "http://" << true << "http://"
                                  << "http://sit01-";
}

void TestRunConfig::lookup()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(QString, stage);
    QFETCH(QString, prefix);
    QFETCH(bool, stageFlag);
    QFETCH(QString, planPrefix);
    QFETCH(QString, sqPrefix);

    // One file per row: QSettings caches a file whose size and time look unchanged.
    const QString path = m_env.writeFile(QStringLiteral("lookup/%1/Dezed.dll").arg(QTest::currentDataTag()),
        ini + "\n[V2.4]\nstu_Plan=plan.example/p?userId=\nstu_SqReport=sq.example/r?\n");
    const auto r = KeRunConfig::read(path, KeRunConfig::LookupKind(kind));
    QCOMPARE(r.hostText, host);
    QCOMPARE(r.stageName, stage);
    QCOMPARE(r.linkPrefix, prefix);
    QCOMPARE(r.stageFlag, stageFlag);
    QCOMPARE(r.links.value("stu_Plan"), planPrefix + "plan.example/p?userId=");
    QCOMPARE(r.links.value("stu_SqReport"), sqPrefix + "sq.example/r?");
    // An absent tail is its prefix alone.
    QCOMPARE(r.links.value("stu_SignUp"), prefix);
    QCOMPARE(r.links.size(), 9);
}

void TestRunConfig::productionFileGainsStageEntry()
{
    const QString path = m_env.writeFile(QStringLiteral("prod/Dezed.dll"),
        "[EnvironmentType]\ntype=1\n[V2.4]\nformal=" + H.toUtf8()
            + "/v2.4\n"
              "[Study]\nformal="
            + S.toUtf8()
            + "\n"
              "[MiniClass]\nminiUrl=http://m/v1.0.0\nminiH5=http://m/classAssignment\n");
    const auto api = KeRunConfig::read(path, KeRunConfig::ApiHost);
    QCOMPARE(api.miniClassUrl, QStringLiteral("http://m/v1.0.0"));
    QCOMPARE(api.miniClassH5, QStringLiteral("http://m/classAssignment"));
    KeRunConfig::read(path, KeRunConfig::StudyHost);
    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.value("V2.4/stage").toString(), "stage-" + H + "/v2.4");
    QCOMPARE(s.value("Study/stage").toString(), "stage-" + S);
    QCOMPARE(s.value("V2.4/formal").toString(), H + "/v2.4");
}

void TestRunConfig::pathIsBesideTheExecutable()
{
    // The directory may contain the executable's name; only the file is swapped.
    QCOMPARE(KeRunConfig::pathFor(QStringLiteral("/opt/kelostudent/kelostudent")),
        QStringLiteral("/opt/kelostudent/Dezed.dll"));
    QCOMPARE(KeRunConfig::pathFor(QStringLiteral("/a/b/kelo")), QStringLiteral("/a/b/Dezed.dll"));
}

void TestRunConfig::writeEnvironment_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("netType");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("expected"); // key=value, exact

    const QString mApi = QString::fromUtf8(KeDeployment::kMiniApiHost);
    const QString mH5 = QString::fromUtf8(KeDeployment::kMiniH5Host);
    QTest::newRow("to stage sit01") << QByteArray("[EnvironmentType]\ntype=1\n") << 0 << "sit01"
                                    << QStringList { "EnvironmentType/type=0", "V2.4/stage=sit01-" + H + "/v2.4",
                                           "Study/stage=sit01-" + S,
                                           "MiniClass/miniUrl=http://sit01-" + mApi + "/v1.0.0",
                                           "MiniClass/miniH5=http://sit01-" + mH5 + "/classAssignment" };
    QTest::newRow("to production") << QByteArray("[EnvironmentType]\ntype=0\n") << 1 << ""
                                   << QStringList { "EnvironmentType/type=1", "V2.4/formal=" + H + "/v2.4",
                                          "Study/formal=" + S, "MiniClass/miniUrl=http://" + mApi + "/v1.0.0",
                                          "MiniClass/miniH5=http://" + mH5 + "/classAssignment" };
    QTest::newRow("to public test") << QByteArray("[EnvironmentType]\ntype=0\nisPublic_Test=1\n") << 1 << ""
                                    << QStringList { "EnvironmentType/type=1", "V2.4/formal=test-" + H + "/v2.4",
                                           "Study/formal=test-" + S, "MiniClass/miniUrl=http://" + mApi + "/v1.0.0" };
}

void TestRunConfig::writeEnvironment()
{
    QFETCH(QByteArray, before);
    QFETCH(int, netType);
    QFETCH(QString, stage);
    QFETCH(QStringList, expected);
    const QString path = m_env.writeFile(QStringLiteral("switch/%1/Dezed.dll").arg(QTest::currentDataTag()), before);
    QVERIFY(KeRunConfig::writeEnvironment(path, netType, stage));
    QSettings s(path, QSettings::IniFormat);
    for (const QString &entry : expected) {
        const int eq = entry.indexOf('=');
        QCOMPARE(s.value(entry.left(eq)).toString(), entry.mid(eq + 1));
    }
}

void TestRunConfig::refusedSwitchWritesNothing_data()
{
    QTest::addColumn<int>("netType");
    QTest::addColumn<QString>("stage");
    QTest::newRow("unknown netType") << 2 << "sit01";
    QTest::newRow("negative netType") << -1 << "sit01";
    QTest::newRow("empty stage") << 0 << "";
    QTest::newRow("stage with a path") << 0 << "evil.example/x?";
}

void TestRunConfig::refusedSwitchWritesNothing()
{
    QFETCH(int, netType);
    QFETCH(QString, stage);
    const QByteArray before = "[EnvironmentType]\ntype=1\n[V2.4]\nformal=" + H.toUtf8() + "/v2.4\n";
    const QString path = m_env.writeFile(QStringLiteral("refuse/Dezed.dll"), before);
    QVERIFY(!KeRunConfig::writeEnvironment(path, netType, stage));
    QCOMPARE(readAll(path), before);
}

void TestRunConfig::updateStageRestarts()
{
    const QString exe = m_env.appDir() + QStringLiteral("/kelostudent");
    keProcessValues().initExecutable(exe);
    m_env.writeFile(QStringLiteral("app/Dezed.dll"), "[EnvironmentType]\ntype=1\n");

    RecordingProcessControl processes;
    KeProcessControl::setInstance(&processes);
    QStringList messages;
    KeNotifier::setHandler([&](KeNotifier::Kind, const QString &title, const QString &text) {
        messages << title + ": " + text;
        // The commands have run before the box appears.
        return processes.commands.size() == 3;
    });

    KeHttpClient client(QStringLiteral("http://127.0.0.1:1"));
    QEventLoop loop;
    client.setExitHandler([&loop](int code) { loop.exit(code); });
    bool accepted = false;
    QTimer::singleShot(0, &loop, [&] { accepted = client.updateStage(0, QStringLiteral("sit01")); });
    QCOMPARE(loop.exec(), 773);
    QVERIFY(accepted);
    QCOMPARE(processes.commands,
        (QStringList {
            "taskkill /im skyclass.exe /f", "taskkill /im roomview.exe /f", "taskkill /im rewindo.exe /f" }));
    QCOMPARE(messages, QStringList { QStringLiteral("星桥在线: 配置成功, 程序将自动重启.") });
    QSettings s(m_env.appDir() + "/Dezed.dll", QSettings::IniFormat);
    QCOMPARE(s.value("EnvironmentType/type").toInt(), 0);
    QCOMPARE(s.value("V2.4/stage").toString(), "sit01-" + H + "/v2.4");

    KeProcessControl::setInstance(nullptr);
    KeNotifier::setHandler({});
}

void TestRunConfig::updateStageRefusesUnknownType()
{
    keProcessValues().initExecutable(m_env.home() + QStringLiteral("/app2/kelostudent"));
    const QByteArray before = "[EnvironmentType]\ntype=1\n";
    const QString path = m_env.writeFile(QStringLiteral("app2/Dezed.dll"), before);
    RecordingProcessControl processes;
    KeProcessControl::setInstance(&processes);
    int boxes = 0;
    KeNotifier::setHandler([&](KeNotifier::Kind, const QString &, const QString &) { return ++boxes, true; });

    KeHttpClient client(QStringLiteral("http://127.0.0.1:1"));
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QVERIFY(!client.updateStage(7, QStringLiteral("sit01")));
        loop.exit(1);
    });
    QCOMPARE(loop.exec(), 1);
    QVERIFY(processes.commands.isEmpty());
    QCOMPARE(boxes, 0);
    QCOMPARE(readAll(path), before);

    KeProcessControl::setInstance(nullptr);
    KeNotifier::setHandler({});
}

QTEST_GUILESS_MAIN(TestRunConfig)
#include "tst_runconfig.moc"
