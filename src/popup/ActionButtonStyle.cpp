#include "popup/ActionButtonStyle.h"

#include "platform/MainThread.h"
#include "popup/MoveToTrashButton.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

namespace quillfern {

namespace {

// The desktop's style turns a button's colour into a lighter, greyer gradient (Fusion takes a
// quarter of its saturation away), which left the accent pale behind a white label that was hard
// to read. The prominent button is filled with the accent as it is, with a darker edge, a darker
// ring when focused, and the theme's colours when disabled.
QString prominentSheet(const QPalette& theme)
{
    const QColor accent = resolvedColor(SystemColor::accent, theme);
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                          " padding: 3px 12px; }"
                          "QPushButton:pressed { background-color: %3; }"
                          "QPushButton:focus { border: 2px solid %4; padding: 2px 11px; }"
                          "QPushButton:disabled { background-color: %5; color: %6; border-color: %7; }")
        .arg(accent.name(), theme.color(QPalette::Active, QPalette::HighlightedText).name(),
             accent.darker(125).name(), accent.darker(200).name(),
             theme.color(QPalette::Disabled, QPalette::Button).name(),
             theme.color(QPalette::Disabled, QPalette::ButtonText).name(),
             theme.color(QPalette::Disabled, QPalette::Mid).name());
}

void paint(QPushButton* button, ActionButtonStyle style)
{
    // From the theme, not from the button's own palette, which holds the colours set last time.
    const QPalette theme = QApplication::palette(button);
    QPalette palette = button->palette();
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
    if (style == ActionButtonStyle::prominent)
        button->setStyleSheet(prominentSheet(theme));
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
    new ThemeFollower(button, style);
}

} // namespace quillfern
