#include "inbox/DetailButtons.h"

#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

namespace quillfern {

DetailKeepButton::DetailKeepButton(std::function<void()> action, QWidget* parent)
    //: Button in the Inbox detail that keeps the screenshot (or the selected screenshots) permanently.
    : QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Keep")), parent)
{
    setObjectName(QStringLiteral("keepButton"));
    setIcon(SymbolIcon(QStringLiteral("checkmark")).icon(this));
    //: Tooltip of the Keep button in the Inbox detail.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Keep this screenshot without a deletion timer")));
    setDefault(true);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

DetailMoveButton::DetailMoveButton(std::function<void()> action, QWidget* parent)
    //: Button in the Inbox detail that moves the screenshot to a place and name the person chooses.
    : QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Move and Rename…")), parent)
{
    setObjectName(QStringLiteral("moveButton"));
    setIcon(SymbolIcon(QStringLiteral("folder")).icon(this));
    //: Tooltip of the Move and Rename button in the Inbox detail.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose a new name and location, and keep the screenshot")));
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace quillfern
