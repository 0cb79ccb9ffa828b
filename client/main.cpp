// kelostudent: the student client.

#include "kehttpclient.h"
#include "keprocessvalues.h"
#include "kerunconfig.h"
#include "kestartup.h"

#include <automation.h>
#include <fontwarmup.h>
#include <notifier.h>
#include <processcontrol.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTextLayout>

namespace {

const char kUiFontFamily[] = "Noto Sans CJK SC";

// Lays out a line in the UI font, regular and bold: opens the font faces and
// their shaping tables on this thread, which the first window's texts need.
void openUiFont()
{
    for (const bool bold : { false, true }) {
        QFont font = QApplication::font();
        font.setBold(bold);
        font.setPixelSize(15);
        QTextLayout layout(QStringLiteral("欢迎登录 Login"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // The font configuration loads while the application object loads the
    // graphics driver.
    const KeFontWarmup fontWarmup(QString::fromLatin1(kUiFontFamily));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
#ifdef Q_OS_WIN
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
#else
    // Without OpenGL ES the scene graph would draw text with its sub-pixel
    // shaders; the Windows build, on OpenGL ES, draws it grey. Grey here too:
    // the same text everywhere, and what software renderers draw fastest.
    if (!qEnvironmentVariableIsSet("QSG_DISTANCEFIELD_ANTIALIASING"))
        qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
#endif
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QString::fromLatin1(kUiFontFamily)));
    const QIcon icon(QStringLiteral(":/RoRevev/stu.ico"));
    QApplication::setWindowIcon(icon);

    QElapsedTimer launchTimer;
    launchTimer.start();

    KeStartup::initTelemetry();

    KeProcessValues &values = keProcessValues();
    values.initExecutable(QCoreApplication::applicationFilePath());

    KeSingleInstance guard(QStringLiteral("kelostudent"));
    if (!guard.acquire()) {
        KeNotifier::information(QString::fromUtf8(KeProcessValues::kMessageTitle),
                                QStringLiteral("程序已经启动, 请先关闭程序, 再打开."));
        qDebug() << "kelotuStudent has already been running, please exit and run again.";
        return 0;
    }

    KeStartup::registerTypes();
    const QByteArray renderer = KeRenderLoop::choose();

    // The engine reads the window's documents and their imports on its loader
    // thread while this thread opens the UI font, makes the account manager
    // and checks the version; the window itself is made after the check, as
    // before.
    QQmlApplicationEngine engine;
    const QUrl mainDocument(QStringLiteral("qrc:/main.qml"));
    auto *preload = new QQmlComponent(&engine, mainDocument, QQmlComponent::Asynchronous, &engine);
    openUiFont();

    KeStartup::createAccountManager();
    const QJsonObject version = KeStartup::checkVersion();

    QApplication::setWindowIcon(icon);
    QQmlContext *context = engine.rootContext();
    const auto link = [&values](const char *key) { return values.links.value(QString::fromLatin1(key)); };
    context->setContextProperty(QStringLiteral("isStageEnvironment"), values.stageEnvironment);
    context->setContextProperty(QStringLiteral("URL_ForgetPassword"), link("stu_ForgetPassword"));
    context->setContextProperty(QStringLiteral("URL_SignUp"), link("stu_SignUp"));
    context->setContextProperty(QStringLiteral("URL_LiveLesson"), link("stu_LiveLesson"));
    context->setContextProperty(QStringLiteral("URL_ClassroomReport"), link("stu_ClassroomReport"));
    context->setContextProperty(QStringLiteral("URL_Plan"), link("stu_Plan"));
    context->setContextProperty(QStringLiteral("URL_SqReport"), link("stu_SqReport"));
    context->setContextProperty(QStringLiteral("URL_MyLive"), link("stu_MyLive"));
    context->setContextProperty(QStringLiteral("URL_MiniClassOrderList"), link("stu_miniClassOrderList"));
    context->setContextProperty(QStringLiteral("URL_MiniClassHomePage"), link("stu_miniClassMiniHome"));
    context->setContextProperty(QStringLiteral("version"), version);
    context->setContextProperty(QStringLiteral("appversion"), KeProcessValues::appVersion());
    context->setContextProperty(QStringLiteral("userInfo"), KeStartup::savedLoginRecord());
    context->setContextProperty(QStringLiteral("userType"), QString::fromLatin1(KeProcessValues::kUserKind));

    KeStartup::initDebugLog(values.exeFileName);
    qDebug().noquote() << QStringLiteral("============================================= Begin to run %1.")
                              .arg(values.exeFileName);
    qDebug().noquote() << "OpenGL renderer:" << renderer << "render loop:" << qgetenv("QSG_RENDER_LOOP");

    engine.load(mainDocument);
    delete preload;
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);

    KeStartup::locate();
    KeStartup::reportLaunch(launchTimer.elapsed() / 1000);

    const int code = app.exec();
    if (code == KeProcessValues::kRestartCode) {
        // The new copy must find the guard free.
        guard.release();
        KeProcessControl::instance().startDetached(values.exePath, {});
        return 0;
    }
    return code;
}
