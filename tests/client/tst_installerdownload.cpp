// The installer download on its own, against a real HTTP server on loopback:
// what is left on disk and what is told after a whole, a refused and a cut
// download, and a second start while one runs.

#include <keinstallerdownload.h>
#include <processcontrol.h>
#include <scriptedhttpserver.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A real program: it leaves a mark in its working folder when it runs. The
// comment makes it large enough to arrive in many pieces.
QByteArray installerBytes()
{
    QByteArray bytes = "#!/bin/sh\necho ran > ran.txt\nexit 0\n# ";
    bytes += QByteArray(512 * 1024, 'x');
    bytes += '\n';
    return bytes;
}

const QString kFailedText = QStringLiteral("新版本下载失败，请检查网络后重试");

} // namespace

class TestInstallerDownload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void completes();
    void fails_data();
    void fails();
    void secondStartWhileOneRuns();

private:
    QString installerPath() const
    {
        return KeProcessControl::instance().programPath(m_dir->path(), QStringLiteral("renovex.exe"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestInstallerDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<ScriptedHttpServer>();
    QVERIFY(m_server->listen());
}

void TestInstallerDownload::completes()
{
    const QByteArray bytes = installerBytes();
    ScriptedHttpServer::Answer answer;
    answer.contentType = "application/octet-stream";
    answer.body = bytes;
    m_server->setAnswer("/download/renovex.exe", answer);

    KeInstallerDownload download;
    QList<int> exits;
    download.setExitHandler([&](int code) { exits << code; });
    QSignalSpy progress(&download, &KeInstallerDownload::progressChanged);
    QSignalSpy failed(&download, &KeInstallerDownload::failed);
    download.start(m_server->url("/download/renovex.exe"), m_server->url(QString()), m_dir->path());

    QTRY_COMPARE(exits, QList<int> { 0 });
    QCOMPARE(failed.count(), 0);
    QFile file(installerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QVERIFY(QFileInfo(installerPath()).isExecutable());
    QVERIFY(!QFile::exists(installerPath() + ".part"));
    // Progress ends at the whole size, never runs backwards.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), bytes.size());
    QCOMPARE(progress.last().at(1).toInt(), bytes.size());
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress.at(i).at(0).toInt() >= progress.at(i - 1).at(0).toInt());
    // The installer was started, from its own folder.
    QTRY_VERIFY(QFile::exists(m_dir->filePath("ran.txt")));
}

void TestInstallerDownload::fails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("cutAfter");
    const QByteArray bytes = installerBytes();
    QTest::newRow("not found") << 404 << QByteArray("not found") << -1;
    QTest::newRow("server error") << 500 << bytes << -1;
    QTest::newRow("cut off half-way") << 200 << bytes << bytes.size() / 2;
    QTest::newRow("cut off after the headers") << 200 << bytes << 0;
    QTest::newRow("empty answer") << 200 << QByteArray() << -1;
}

// Nothing is left that could pass for an installer, not even the one of an
// earlier download, and the client is not ended.
void TestInstallerDownload::fails()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, cutAfter);
    ScriptedHttpServer::Answer answer;
    answer.status = status;
    answer.contentType = "application/octet-stream";
    answer.body = body;
    answer.cutAfter = cutAfter;
    m_server->setAnswer("/download/renovex.exe", answer);
    QFile old(installerPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older installer");
    old.close();

    KeInstallerDownload download;
    int exits = 0;
    download.setExitHandler([&](int) { ++exits; });
    QSignalSpy failed(&download, &KeInstallerDownload::failed);
    download.start(m_server->url("/download/renovex.exe"), m_server->url(QString()), m_dir->path());

    QVERIFY(failed.wait());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), kFailedText);
    QCOMPARE(exits, 0);
    QVERIFY(!QFile::exists(installerPath()));
    QVERIFY(!QFile::exists(installerPath() + ".part"));
    QVERIFY(!QFile::exists(m_dir->filePath("ran.txt")));
}

// While a download runs another start is ignored; once it has ended a new
// one goes through.
void TestInstallerDownload::secondStartWhileOneRuns()
{
    const QByteArray bytes = installerBytes();
    ScriptedHttpServer::Answer refused;
    refused.status = 503;
    refused.body = "busy";
    m_server->setAnswer("/first/renovex.exe", refused);
    ScriptedHttpServer::Answer whole;
    whole.contentType = "application/octet-stream";
    whole.body = bytes;
    m_server->setAnswer("/second/renovex.exe", whole);

    KeInstallerDownload download;
    int exits = 0;
    download.setExitHandler([&](int) { ++exits; });
    QSignalSpy failed(&download, &KeInstallerDownload::failed);
    const QString service = m_server->url(QString());
    download.start(m_server->url("/first/renovex.exe"), service, m_dir->path());
    download.start(m_server->url("/second/renovex.exe"), service, m_dir->path());
    QVERIFY(failed.wait());
    QCOMPARE(m_server->requestsFor("/first/renovex.exe").size(), 1);
    QVERIFY(m_server->requestsFor("/second/renovex.exe").isEmpty());
    QCOMPARE(exits, 0);
    QVERIFY(!QFile::exists(installerPath()));

    download.start(m_server->url("/second/renovex.exe"), service, m_dir->path());
    QTRY_COMPARE(exits, 1);
    QCOMPARE(m_server->requestsFor("/second/renovex.exe").size(), 1);
    QCOMPARE(failed.count(), 1);
    QFile file(installerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

QTEST_GUILESS_MAIN(TestInstallerDownload)
#include "tst_installerdownload.moc"
