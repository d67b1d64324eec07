#pragma once

#include "model/ScopedError.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern {

// The popup's error: a yellow warning sign, the error's title and its message as they come (never
// read as markup), and an OK button that dismisses it. An error that offers to delete the
// screenshot instead (its drive has no Trash) has a Delete Immediately button under the message,
// which runs `onDelete`. One element for a screen reader, holding the title, the message and the
// buttons. Main thread.
class PromptErrorBanner final : public QWidget {
    Q_OBJECT
public:
    PromptErrorBanner(std::function<void()> onDismiss, std::function<void()> onDelete, QWidget* parent = nullptr);

    void setError(const ScopedError& error);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* deleteButton() const { return delete_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();

    QLabel* title_;
    QLabel* message_;
    QPushButton* ok_;
    QPushButton* delete_;
    std::function<void()> onDismiss_;
    std::function<void()> onDelete_;
};

} // namespace quillfern
