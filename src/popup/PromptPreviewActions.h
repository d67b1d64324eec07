#pragma once

#include "platform/Appearance.h"

#include <QWidget>

namespace quillfern {

class PromptPreviewButton;

// The three round controls over the popup's preview, left to right: Copy Text, Share and the
// Extract Window toggle. Copy Text and Share wait while a window is being looked for; the toggle
// is never disabled and shows the state it is given. Presses are reported; the card acts on them.
// Main thread.
class PromptPreviewActions final : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool extractsWindow = false;
        bool isDetectingWindow = false;
        bool isCopyingText = false;
        friend bool operator==(const State&, const State&) = default;
    };

    explicit PromptPreviewActions(QWidget* parent = nullptr);

    void setState(State state);
    void setAppearance(Appearance appearance);

    PromptPreviewButton* copyTextButton() const { return copyText_; }
    PromptPreviewButton* shareButton() const { return share_; }
    PromptPreviewButton* extractWindowButton() const { return extractWindow_; }

signals:
    void copyTextPressed();
    void sharePressed();
    // The state the person asked Extract Window to take.
    void extractWindowRequested(bool on);

private:
    PromptPreviewButton* copyText_;
    PromptPreviewButton* share_;
    PromptPreviewButton* extractWindow_;
};

} // namespace quillfern
