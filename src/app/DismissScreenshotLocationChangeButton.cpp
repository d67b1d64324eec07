#include "app/DismissScreenshotLocationChangeButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <algorithm>

namespace quillfern {

namespace {

constexpr int kMinimumSide = 28;

} // namespace

DismissScreenshotLocationChangeButton::DismissScreenshotLocationChangeButton(std::function<void()> action,
                                                                             QWidget* parent)
    : QToolButton(parent)
{
    //: Button of the notice in Settings > Screenshots after Quillfern changed where screenshots are saved: hides the notice. Shown as an x.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss"));
    setText(title);
    setAccessibleName(title);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setIcon(SymbolIcon(QStringLiteral("xmark")).icon(this, QPalette::PlaceholderText));
    //: Tooltip of the x button that hides the notice of a changed save location in Settings > Screenshots.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Hide this notice")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
}

QSize DismissScreenshotLocationChangeButton::sizeHint() const
{
    return QToolButton::sizeHint().expandedTo({kMinimumSide, kMinimumSide});
}

QSize DismissScreenshotLocationChangeButton::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace quillfern
