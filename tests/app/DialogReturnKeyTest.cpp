/*
 * Runs three of the program's two-button dialogs through one key test: each DialogCase builds its
 * dialog under a shown window and returns an OpenDialog naming the non-default button, the
 * default, and a way to count what the non-default button did. Every case is tried with Return and
 * with keypad Enter, focused first on the other button and then on the default, with a fresh
 * window and pasteboard each round. The dialog is deleted at the end of each round.
 */
#include "app/QuitConfirmation.h"
#include "app/SettingsAlert.h"
#include "inbox/RecognizedTextSheet.h"
#include "support/RecordingPasteboard.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Return and Enter on a focused button press that button, as Space does; with no other button
// focused they take the dialog's default.

namespace quillfern {
namespace {

using namespace quillfern::testing;

// One dialog of the program, open, with its two buttons and what each press did.
struct OpenDialog {
    // A QPointer turns null if the dialog deletes itself when closed, as the recognized-text sheet
    // does, so the checks and the final delete never touch a freed dialog.
    QPointer<QDialog> dialog;
    QPushButton* other = nullptr;   // the button that is not the default
    QPushButton* fallback = nullptr; // the default
    // Reads how many times the non-default button's action has run so far.
    std::function<int()> otherPresses;
};

struct DialogCase {
    const char* name;
    std::function<OpenDialog(QWidget& window, RecordingPasteboard& pasteboard)> open;
};

// Settings' confirmation of a destructive action: Cancel is its default.
OpenDialog destructiveConfirmation(QWidget& window)
{
    // A shared counter, so the alert's callback and the returned reader both keep it alive after
    // this function returns.
    auto presses = std::make_shared<int>(0);
    QMessageBox* box = SettingsAlert::confirm(&window,
                                              {QStringLiteral("confirmation"), QStringLiteral("Clear Inbox Records?"),
                                               QStringLiteral("The files stay."), QStringLiteral("Clear"), true},
                                              [presses] { ++*presses; });
    // The default is Cancel, so the other button in the box is taken as the action.
    auto* cancel = qobject_cast<QPushButton*>(box->defaultButton());
    QPushButton* action = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button != cancel)
            action = qobject_cast<QPushButton*>(button);
    }
    return {box, action, cancel, [presses] { return *presses; }};
}

TEST(DialogReturnKey, PressesTheFocusedButtonElseTheDefault)
{
    const DialogCase cases[] = {
        {"Settings' destructive confirmation",
         [](QWidget& window, RecordingPasteboard&) { return destructiveConfirmation(window); }},
        {"the quit question",
         [](QWidget& window, RecordingPasteboard&) {
             auto* question = new QuitConfirmation(3, &window);
             question->open();
             // Counts clicks on Quit directly, since the harness has no quit hook here.
             auto quits = std::make_shared<int>(0);
             QObject::connect(question->quitButton(), &QAbstractButton::clicked, [quits] { ++*quits; });
             return OpenDialog{question, static_cast<QPushButton*>(question->quitButton()),
                               static_cast<QPushButton*>(question->cancelButton()), [quits] { return *quits; }};
         }},
        {"the recognized text",
         [](QWidget& window, RecordingPasteboard& pasteboard) {
             auto* sheet = new RecognizedTextSheet(pasteboard, {}, &window);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->setInputs(QStringLiteral("Total 42"), false);
             sheet->open();
             // Copy is the sheet's non-default button, and each press shows up as a pasteboard
             // write.
             return OpenDialog{sheet, sheet->copyButton(), sheet->doneButton(),
                               [&pasteboard] { return int(pasteboard.writes.size()); }};
         }},
    };
    for (const DialogCase& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            for (const bool onDefault : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? ", Return" : ", Enter")
                             + (onDefault ? " on the default" : " on the other button"));
                // A new window and pasteboard each round, so every count starts at zero.
                QWidget window;
                window.show();
                RecordingPasteboard pasteboard;
                const OpenDialog open = c.open(window, pasteboard);
                ASSERT_TRUE(open.dialog && open.other && open.fallback);
                // Key events go to the active window, so the dialog must be made active first.
                QApplication::setActiveWindow(open.dialog);
                // The person tabs to a button and presses the key.
                QPushButton* focused = onDefault ? open.fallback : open.other;
                focused->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(QApplication::focusWidget(), focused);
                // Enter is the keypad key, so it is sent with KeypadModifier.
                QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                QApplication::processEvents();
                // Focus on the other button should run its action exactly once. Focus on the
                // default should run it zero times.
                EXPECT_EQ(open.otherPresses(), onDefault ? 0 : 1);
                if (onDefault) {
                    EXPECT_TRUE(!open.dialog || !open.dialog->isVisible()) << "the default closed it";
                }
                delete open.dialog;
            }
        }
    }
}

} // namespace
} // namespace quillfern
