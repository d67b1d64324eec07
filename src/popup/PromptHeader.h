#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QToolButton;

namespace quillfern {

// The top line of the popup's card: the title, how many more screenshots wait after this one,
// and the Dismiss button (an icon alone; Escape outside the filename field runs it too). It keeps
// no state: the card gives the count and the action. Main thread.
class PromptHeader final : public QWidget {
    Q_OBJECT
public:
    explicit PromptHeader(std::function<void()> onDismiss, QWidget* parent = nullptr);

    // Shows "N more" for a count of 1 or more, nothing otherwise.
    void setQueuedCount(std::int64_t count);

    QLabel* titleLabel() const { return title_; }
    QLabel* queuedLabel() const { return queued_; }
    QToolButton* dismissButton() const { return dismiss_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();

    QLabel* title_;
    QLabel* queued_;
    QToolButton* dismiss_;
    std::function<void()> onDismiss_;
};

} // namespace quillfern
