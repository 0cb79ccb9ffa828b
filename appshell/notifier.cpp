#include "notifier.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <cstdio>

Q_LOGGING_CATEGORY(lcNotifier, "ke.notifier")

namespace KeNotifier {
namespace {

Handler &customHandler()
{
    static Handler handler;
    return handler;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Critical: return "critical";
    case Kind::Question: return "question";
    }
    return "message";
}

bool logOnly(Kind kind, const QString &title, const QString &text)
{
    const QByteArray line = QStringLiteral("[%1] %2: %3")
                                .arg(QString::fromLatin1(kindName(kind)), title, text)
                                .toUtf8();
    qCInfo(lcNotifier).noquote() << QString::fromUtf8(line);
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return true;
}

bool show(Kind kind, const QString &title, const QString &text)
{
    if (const Handler &handler = customHandler())
        return handler(kind, title, text);
    if (isHeadless())
        return logOnly(kind, title, text);

    switch (kind) {
    case Kind::Information:
        return QMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok) == QMessageBox::Ok;
    case Kind::Warning:
        return QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok) == QMessageBox::Ok;
    case Kind::Critical:
        return QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok) == QMessageBox::Ok;
    case Kind::Question:
        return QMessageBox::question(nullptr, title, text) == QMessageBox::Yes;
    }
    return false;
}

} // namespace

bool isHeadless()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void setHandler(Handler handler) { customHandler() = std::move(handler); }

bool information(const QString &title, const QString &text) { return show(Kind::Information, title, text); }
bool warning(const QString &title, const QString &text) { return show(Kind::Warning, title, text); }
bool critical(const QString &title, const QString &text) { return show(Kind::Critical, title, text); }
bool question(const QString &title, const QString &text) { return show(Kind::Question, title, text); }

} // namespace KeNotifier
