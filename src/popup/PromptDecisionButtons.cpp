#include "popup/PromptDecisionButtons.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"
#include "popup/PromptPrimaryButtonStyle.h"

namespace quillfern {

namespace {

constexpr QSize kSymbolSize(14, 14);

// A press runs the action once; the action may be empty.
void connectAction(QPushButton* button, const std::function<void()>* action)
{
    QObject::connect(button, &QPushButton::clicked, button, [action] {
        if (*action)
            (*action)();
    });
}

// A decision button's label: its title and symbol on one line, centred in whatever width the row
// gives the button, which fills its column.
void makePromptButtonLabel(QPushButton* button, const QString& title, const QString& symbol)
{
    button->setText(title);
    button->setIcon(SymbolIcon(symbol).icon(button));
    button->setIconSize(kSymbolSize);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace

PromptTemporaryButton::PromptTemporaryButton(TemporaryDuration duration, Appearance appearance,
                                             std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
    , action_(std::move(action))
{
    assertMainThread();
    setObjectName(QStringLiteral("temporary"));
    //: The popup's primary button: keeps the screenshot for the chosen time, then moves it to the Trash.
    makePromptButtonLabel(this, localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary")), QStringLiteral("clock"));
    setFocusPolicy(Qt::StrongFocus);
    //: Tooltip of the popup's Temporary button.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Keep for the selected time, then move to Trash")));
    setDuration(duration);
    setAppearance(appearance);
    connectAction(this, &action_);
}

void PromptTemporaryButton::setDuration(TemporaryDuration duration)
{
    setAccessibleDescription(accessibilityHint(duration));
}

void PromptTemporaryButton::setAppearance(Appearance appearance)
{
    // Needs a parent for its focus ring; a button made without one gets the face when placed.
    if (parentWidget())
        PromptPrimaryButtonStyle{appearance}.apply(this);
}

PromptKeepButton::PromptKeepButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
    , action_(std::move(action))
{
    assertMainThread();
    setObjectName(QStringLiteral("keep"));
    //: The popup's button that keeps the screenshot for good.
    makePromptButtonLabel(this, localized(QT_TRANSLATE_NOOP("Quillfern", "Keep")), QStringLiteral("checkmark"));
    //: Tooltip of the popup's Keep button.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Keep this screenshot without a deletion timer")));
    connectAction(this, &action_);
}

PromptCopyButton::PromptCopyButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
    , action_(std::move(action))
{
    assertMainThread();
    setObjectName(QStringLiteral("copy"));
    //: The popup's button that copies the screenshot to the clipboard.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy")));
    setIcon(SymbolIcon(QStringLiteral("document.on.document")).icon(this));
    setIconSize(kSymbolSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    //: Tooltip of the popup's Copy button, and of Copy Screenshot in the Screenshot menu and the Inbox's context menu.
    setToolTip(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Copy this screenshot so it can be pasted into another app or into Finder")));
    connectAction(this, &action_);
}

} // namespace quillfern
