#pragma once

#include "model/ScopedError.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern {

// The popup's error: a yellow warning sign, the error's title and its message as they come (never
// read as markup), and an OK button that dismisses it. One element for a screen reader, holding
// the title, the message and the button. Main thread.
class PromptErrorBanner final : public QWidget {
    Q_OBJECT
public:
    explicit PromptErrorBanner(std::function<void()> onDismiss, QWidget* parent = nullptr);

    void setError(const ScopedError& error);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();

    QLabel* title_;
    QLabel* message_;
    QPushButton* ok_;
    std::function<void()> onDismiss_;
};

} // namespace quillfern
