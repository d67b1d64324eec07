#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern {

class WindowSystem;

// The question asked before a screenshot's file is deleted for good: "Delete Screenshot?", naming
// the file, with Delete (no key of its own) and Cancel, which has the focus: Return and Escape
// choose it, and Return on a button the person moved to presses that one. Its words follow
// `setDeletes`: should the person turn deleting off while it stands, it asks about the Trash
// instead, so that what it says is what confirming does. Main thread.
class ScreenshotDeletionAlert final : public QDialog {
    Q_OBJECT
public:
    explicit ScreenshotDeletionAlert(const QString& fileName, bool deletes = true, QWidget* parent = nullptr);

    // Whether confirming deletes the file (else moves it to the Trash), as the words now say.
    bool deletes() const { return deletes_; }
    void setDeletes(bool deletes);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QString fileName_;
    bool deletes_ = true;
    QLabel* title_;
    QLabel* message_;
    QPushButton* delete_;
    QPushButton* cancel_;
};

// Asks whether to delete the screenshot file `fileName` (its name with its extension) and hands
// the answer, true for Delete, to `answer` once the person has chosen, with whether the question
// then spoke of deleting (see `ScreenshotDeletionAlert::setDeletes`). The question stands above
// `above`'s window and takes keyboard focus; the program counts as a regular application while it
// asks and goes back to running from its tray afterwards unless one of its windows is open. It
// returns at once: nothing waits in a loop of its own meanwhile, so the caller must expect the
// world to have moved on by the time the answer comes. `windows` may be null.
ScreenshotDeletionAlert* confirmScreenshotDeletion(const QString& fileName, QWidget* above, WindowSystem* windows,
                                                   std::function<void(bool confirmed, bool deletes)> answer);

} // namespace quillfern
