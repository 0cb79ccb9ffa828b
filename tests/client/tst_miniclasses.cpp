// The small-class screens end to end: the real kelostudent, signed in against
// the sandbox, walks the catalogue, its classes and a class's lessons, enters
// one, plays a recording and opens the courseware, with stand-ins in place of
// the small-class programs and of roomview recording what they were given.

#include <clientrunner.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestMiniClasses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void asANewStudent();

private:
    QList<QJsonObject> starts(const QString &name) const;

    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestMiniClasses::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    QVERIFY(m_sandbox.writeRunConfiguration(m_env.appDir()));
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kelostudent", m_env.appDir() + "/kelostudent"));
    for (const char *program : { "minduoroom", "minauditroom", "minrewindo", "roomview" })
        QVERIFY2(QFile::copy(TestEnv::binDir() + "/kelo-standin", m_env.appDir() + "/" + program), program);
}

QList<QJsonObject> TestMiniClasses::starts(const QString &name) const
{
    QList<QJsonObject> out;
    for (const QByteArray &line : fileBytes(m_env.home() + "/standin.log").split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("name").toString() == name)
            out << o;
    }
    return out;
}

void TestMiniClasses::asANewStudent()
{
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/client/scripts/minilessons.qml"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The home tab makes its web page: the web engine as root, headless.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    QCOMPARE(ClientRunner::run(m_env, QString::fromUtf8(source.readAll()), nullptr, 90000), 0);

    // The classroom program got its launch file.
    QTRY_COMPARE(starts("minduoroom").size(), 1);
    const QByteArray file = QByteArray::fromBase64(
        starts("minduoroom").value(0).value("files").toObject().value("miniStuTemp.ini").toString().toLatin1());
    const QJsonObject connection = QJsonDocument::fromJson(file.mid(file.indexOf("###") + 3)).object();
    QCOMPARE(connection.value("address").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(connection.value("id").toString(), QStringLiteral("10086"));
    QVERIFY(!file.contains("kelo2026"));
    // The player with its nine arguments, the courseware view with both files.
    QTRY_COMPARE(starts("minrewindo").size(), 1);
    QCOMPARE(starts("minrewindo").value(0).value("arguments").toArray().size(), 9);
    QTRY_COMPARE(starts("roomview").size(), 1);
    const QJsonObject files = starts("roomview").value(0).value("files").toObject();
    QVERIFY(files.contains("courware.ini"));
    QVERIFY(QByteArray::fromBase64(files.value("miniCourware.ini").toString().toLatin1()).contains("分数的认识"));
}

QTEST_GUILESS_MAIN(TestMiniClasses)
#include "tst_miniclasses.moc"
