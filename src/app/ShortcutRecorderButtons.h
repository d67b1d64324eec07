#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace quillfern {

// The shortcut recorder's two buttons, side by side:
// - the toggle, at least 110 pixels wide, titled with the shortcut (or what recording asks for);
//   a screen reader hears the recorder's label, its value and a hint. Space and Return on it call
//   `onActivateKey`, which starts recording; a press it handles goes no further, so the button
//   does not click when the key comes up and end the recording it has just started;
// - the clear button, an x without a border, only while `showsClear`.
// Main thread.
class ShortcutRecorderButtons final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onToggle;
        // Whether the key press was handled.
        std::function<bool()> onActivateKey;
        std::function<void()> onClear;
    };

    static constexpr int kMinimumToggleWidth = 110;

    ShortcutRecorderButtons(const QString& label, Actions actions, QWidget* parent = nullptr);

    void setState(const QString& title, bool isRecording, const QString& accessibilityValue, bool showsClear);

    QPushButton* toggleButton() const { return toggle_; }
    QToolButton* clearButton() const { return clear_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Actions actions_;
    QPushButton* toggle_;
    QToolButton* clear_;
};

} // namespace quillfern
