#pragma once

#include <QWidget>

class QPushButton;

namespace quillfern {

class PromptPreviewSymbol;

// Copy Text and Share as two bordered buttons of equal width, for a popup without its preview.
// Neither is ever disabled; Copy Text shows a progress indicator while it works. Presses are
// reported; the card acts on them. Main thread.
class PromptTextActions final : public QWidget {
    Q_OBJECT
public:
    explicit PromptTextActions(QWidget* parent = nullptr);

    void setCopyingText(bool copying);

    QPushButton* copyTextButton() const { return copyText_; }
    QPushButton* shareButton() const { return share_; }

signals:
    void copyTextPressed();
    void sharePressed();

private:
    void refreshCopyTextIcon();

    QPushButton* copyText_;
    QPushButton* share_;
    PromptPreviewSymbol* copyTextSymbol_;
};

} // namespace quillfern
