#pragma once

#include <QWidget>

namespace quillfern {

class CapturePromptHostingView;

// The popup's window: frameless, floating above other windows, translucent, left out of taskbars,
// and never taking keyboard focus when it appears (it takes it only when asked, and gives up its
// claim again once it loses it). For a screen reader it is a dialog named "Screenshot Decision".
// Its one child, the hosting view, fills it. Main thread.
class CaptureDecisionPanel final : public QWidget {
    Q_OBJECT
public:
    CaptureDecisionPanel();

    CapturePromptHostingView* hostingView() const { return hostingView_; }

    // Whether the window would take keyboard focus now; set on its native window, so that a shown
    // panel is not hidden by the change.
    void setAcceptsFocus(bool accepts);
    bool acceptsFocus() const;

signals:
    // The panel lost keyboard focus.
    void deactivated();
    // The window shows on the screen again after being shown: a window manager has taken it in by
    // now.
    void mapped();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CapturePromptHostingView* hostingView_;
    // Shown, and not yet on the screen since.
    bool awaitsMap_ = false;
};

} // namespace quillfern
