// The audio playback window of the classroom page, headless: it loads
// without a QML warning, plays a file of the sandbox's media list and
// announces play and stop for the room. Audio goes to GStreamer's fallback
// sink when the machine has no sound device.
#include <kemediaplaybacklist.h>

#include <keroomhttpclient.h>

#include <sandboxserver.h>
#include <testenv.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

namespace {
// Loads MediaWindow.qml from the source tree in a QQmlEngine on the software Quick backend and
// drives it through properties and invokeMethod. A message handler installed in initTestCase
// collects warnings that mention qml into g_warnings and passes every message on to the previous
// handler; cleanupTestCase restores that handler. Each test expects the list to stay empty. The
// playback test opens a sandbox media URL, waits for the play announcement, then closes the window
// and expects a stop at 0. The second test sets a file name holding markup and checks that the
// title shows it as one line of literal text.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("qml"), Qt::CaseInsensitive))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

class TestMediaWindow : public QObject
{
    Q_OBJECT
public:
    // initMain runs before the application object exists, so the software backend is chosen before
    // any Quick scene is set up.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsAndStops();
    void theServersNameIsPlainText();

private:
    TestEnv m_env;
    SandboxServer m_sandbox;
};

void TestMediaWindow::initTestCase()
{
    m_sandbox.setLogSink([](const std::string &) {});
    QVERIFY(m_sandbox.start(0));
    // Registered under the module name the QML file imports, so the component can create its
    // playback list.
    qmlRegisterType<KeMediaPlaybackList>("KeMediaPlaybackList", 1, 0, "KeMediaPlaybackList");
    g_previous = qInstallMessageHandler(collect);
}

void TestMediaWindow::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
}

void TestMediaWindow::playsAndStops()
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(TestEnv::sourceDir() + "/classroom/ui/MediaWindow.qml"));
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    QCOMPARE(g_warnings, QStringList());
    window->setProperty("kind", "audio");

    // The QML signal has no C++ member pointer, so it is spied on by its string signature.
    auto *spy = new QSignalSpy(window.get(), SIGNAL(announce(QString, QString, QString, QString)));
    const QString url = QString::fromStdString(m_sandbox.baseUrl()) + "/demo/media/song.mp3";
    QMetaObject::invokeMethod(
        window.get(), "openFile", Q_ARG(QVariant, "分数儿歌.mp3"), Q_ARG(QVariant, url), Q_ARG(QVariant, 0));
    QVERIFY(window->property("visible").toBool());
    // The play announcement comes only after loading starts, so the spy is polled for up to 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!spy->isEmpty(), 10000);
    QCOMPARE(spy->at(0), QVariantList({ "audio", "play", "0", url }));

    QMetaObject::invokeMethod(window.get(), "close");
    QVERIFY(!window->property("visible").toBool());
    QCOMPARE(spy->last().at(1).toString(), QStringLiteral("stop"));
    QCOMPARE(spy->last().at(2).toString(), QStringLiteral("0"));
    delete spy;
    QCOMPARE(g_warnings, QStringList());
}

void TestMediaWindow::theServersNameIsPlainText()
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(TestEnv::sourceDir() + "/classroom/ui/MediaWindow.qml"));
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    window->setProperty("width", 400);
    window->setProperty("height", 300);
    auto *title = window->findChild<QObject *>("title");
    QVERIFY(title);
    // Markup in a name stays text: no line break, no picture fetched.
    const QString name = QStringLiteral("a<br>b<img src=\"http://127.0.0.1:1/x.png\">.mp3");
    window->setProperty("fileName", name);
    QCOMPARE(title->property("text").toString(), name);
    QCOMPARE(title->property("lineCount").toInt(), 1);
    QCOMPARE(g_warnings, QStringList());
}

QTEST_MAIN(TestMediaWindow)
#include "tst_mediawindow.moc"
