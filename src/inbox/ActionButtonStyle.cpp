/*
 * Colours a push button as prominent or destructive from the application palette, and attaches a
 * child event filter that paints it again whenever the application palette changes.
 */
#include "inbox/ActionButtonStyle.h"

#include "platform/MainThread.h"
#include "popup/MoveToTrashButton.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

namespace quillfern {

namespace {

void paint(QPushButton* button, ActionButtonStyle style)
{
    // From the theme, not from the button's own palette, which holds the colours set last time.
    const QPalette theme = QApplication::palette(button);
    QPalette palette = button->palette();
    // Only active and inactive groups are set, so the disabled look is left to the theme.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        switch (style) {
        case ActionButtonStyle::prominent:
            palette.setColor(group, QPalette::Button, resolvedColor(SystemColor::accent, theme));
            palette.setColor(group, QPalette::ButtonText, theme.color(QPalette::Active, QPalette::HighlightedText));
            break;
        case ActionButtonStyle::destructive:
            palette.setColor(group, QPalette::ButtonText, resolvedColor(destructiveRed, theme));
            break;
        }
    }
    button->setPalette(palette);
}

// Paints the button again when the desktop's theme changes.
class ThemeFollower final : public QObject {
public:
    ThemeFollower(QPushButton* button, ActionButtonStyle style)
        : QObject(button)
        , style_(style)
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange)
            paint(static_cast<QPushButton*>(watched), style_);
        // The event still reaches the button.
        return false;
    }

private:
    ActionButtonStyle style_;
};

} // namespace

void applyActionButtonStyle(QPushButton* button, ActionButtonStyle style)
{
    assertMainThread();
    paint(button, style);
    // The button owns the follower through its QObject parent.
    new ThemeFollower(button, style);
}

} // namespace quillfern
