#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;

// Every message box of the programs goes through here. On a desktop it is a
// real modal box; headless (offscreen or minimal platform, no GUI application)
// the text goes to the log and stderr and the box counts as accepted, so
// nothing ever waits for a click that cannot come. Tests replace the handler.
namespace KeNotifier {

enum class Kind { Information, Warning, Critical, Question };

// Returns true when the box was accepted (OK / Yes).
using Handler = std::function<bool(Kind kind, const QString &title, const QString &text)>;

bool information(const QString &title, const QString &text);
bool warning(const QString &title, const QString &text);
bool critical(const QString &title, const QString &text);
bool question(const QString &title, const QString &text);

// Replaces the handler; an empty handler restores the default one.
void setHandler(Handler handler);

// True when boxes cannot be shown and are answered by the log instead.
bool isHeadless();

// The box the default handler shows: the product's buttons ("确定", and
// "取消" for a question), the first one the default.
std::unique_ptr<QMessageBox> makeBox(Kind kind, const QString &title, const QString &text);

} // namespace KeNotifier
