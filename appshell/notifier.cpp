/*
 * Every notification goes through show(). A handler set by setHandler wins. Otherwise a headless
 * run logs the message and counts it as accepted. Otherwise a modal box from makeBox runs, and the
 * answer is whether its default button was clicked.
 */
#include "notifier.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

Q_LOGGING_CATEGORY(lcNotifier, "ke.notifier")

namespace KeNotifier {
namespace {

Handler &customHandler()
{
    // This function-local static is made on first use; while it is empty, show() takes the default
    // path.
    static Handler handler;
    return handler;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return "information";
    case Kind::Warning:
        return "warning";
    case Kind::Critical:
        return "critical";
    case Kind::Question:
        return "question";
    }
    // This return is reached only for a Kind value outside the four enumerators.
    return "message";
}

bool logOnly(Kind kind, const QString &title, const QString &text)
{
    // For example, a warning titled Net with text Lost becomes "[warning] Net: Lost", written to
    // the ke.notifier category and to stderr.
    const QByteArray line
        = QStringLiteral("[%1] %2: %3").arg(QString::fromLatin1(kindName(kind)), title, text).toUtf8();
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

    const std::unique_ptr<QMessageBox> box = makeBox(kind, title, text);
    box->exec();
    // Pressing Escape clicks the escape button. A question dismissed that way returns false, while
    // other kinds, whose escape button is OK, return true.
    return box->clickedButton() == box->defaultButton();
}

} // namespace

bool isHeadless()
{
    // A console QCoreApplication, or no application at all, has no widgets to show a box with.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::unique_ptr<QMessageBox> makeBox(Kind kind, const QString &title, const QString &text)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Critical:
        icon = QMessageBox::Critical;
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        break;
    }
    auto box = std::make_unique<QMessageBox>(icon, title, text);
    QPushButton *ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (kind == Kind::Question)
        box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    // For a question, the last button added is Cancel, so Escape rejects.
    box->setEscapeButton(kind == Kind::Question ? box->buttons().last() : ok);
    return box;
}

void setHandler(Handler handler)
{
    customHandler() = std::move(handler);
}

bool information(const QString &title, const QString &text)
{
    return show(Kind::Information, title, text);
}
bool warning(const QString &title, const QString &text)
{
    return show(Kind::Warning, title, text);
}
bool critical(const QString &title, const QString &text)
{
    return show(Kind::Critical, title, text);
}
bool question(const QString &title, const QString &text)
{
    return show(Kind::Question, title, text);
}

} // namespace KeNotifier
