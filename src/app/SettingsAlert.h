#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace quillfern {

// The alerts and confirmations of the Settings window: window-modal message boxes over the
// Settings window, opened with open() (never a loop of their own), deleted when they close. Their
// title and message are plain text, never read as markup. Main thread.
namespace SettingsAlert {

// A box over `window`'s window with `title` as its window title and its text, and `message` below.
QMessageBox* make(QWidget* window, const QString& objectName, QMessageBox::Icon icon, const QString& title,
                  const QString& message);
// Replaces an open box's texts.
void setTexts(QMessageBox* box, const QString& title, const QString& message);

// Asks before an action: the box with `confirmTitle` and Cancel, Cancel taking Escape. A
// destructive action's button is red, and Cancel is also the default, so Return confirms it only
// on its button once the person has moved the focus there; otherwise the action is the default.
// Return on a focused button presses that button. `confirm` runs when the person chose it. Opened
// at once.
struct Confirmation {
    QString objectName;
    QString title;
    QString message;
    QString confirmTitle;
    bool destructive = false;
};
QMessageBox* confirm(QWidget* window, const Confirmation& confirmation, std::function<void()> confirm);

} // namespace SettingsAlert

} // namespace quillfern
