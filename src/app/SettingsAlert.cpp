/*
 * Builds the Settings window's message boxes. make sets up a window-modal box that deletes itself
 * when closed and shows plain text; setTexts writes the title into both the window title and the
 * box's own text area. confirm builds on make: it adds the action and Cancel buttons, picks the
 * default button by whether the action is destructive, and runs the callback only for the action's
 * button. Boxes are opened with open(), so each call returns the pointer at once while the box
 * stays on screen.
 */
#include "app/SettingsAlert.h"

#include "popup/ActionButtonStyle.h"
#include "platform/PlainMessageBox.h"

#include <QLabel>
#include <QPushButton>

namespace quillfern::SettingsAlert {

QMessageBox* make(QWidget* window, const QString& objectName, QMessageBox::Icon icon, const QString& title,
                  const QString& message)
{
    // The parent is the top-level window of `window`, not the widget itself, so the box sits over
    // the whole Settings window; a null `window` gives a box with no parent.
    auto* box = new QMessageBox(window ? window->window() : nullptr);
    box->setObjectName(objectName);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    setTexts(box, title, message);
    return box;
}

void setTexts(QMessageBox* box, const QString& title, const QString& message)
{
    box->setWindowTitle(title);
    setPlainTexts(*box, title, message);
}

QMessageBox* confirm(QWidget* window, const Confirmation& confirmation, std::function<void()> confirm)
{
    QMessageBox* box = make(window, confirmation.objectName,
                            confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question, confirmation.title,
                            confirmation.message);
    QPushButton* action = box->addButton(confirmation.confirmTitle, confirmation.destructive
                                                                        ? QMessageBox::DestructiveRole
                                                                        : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    if (confirmation.destructive) {
        applyActionButtonStyle(action, ActionButtonStyle::destructive);
        // Return and Enter take the default, Cancel, unless the person has moved the focus to the
        // action's button: on this system they press the focused button.
        box->setDefaultButton(cancel);
    } else {
        box->setDefaultButton(action);
    }
    // The lambda compares against the action button's pointer. Cancel and Escape report the Cancel
    // button, so `confirm` does not run for them; an empty `confirm` is skipped as well.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [action, confirm = std::move(confirm)](QAbstractButton* button) {
        if (button == action && confirm)
            confirm();
    });
    box->open();
    return box;
}

} // namespace quillfern::SettingsAlert
