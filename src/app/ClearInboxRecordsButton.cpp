#include "app/ClearInboxRecordsButton.h"

#include "app/SettingsBinding.h"
#include "platform/Localization.h"

namespace quillfern {

ClearInboxRecordsButton::ClearInboxRecordsButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button in Settings > General that asks before removing every screenshot from the Inbox; the files stay.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Inbox Records…")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsBinding::onClick(this, std::move(action));
}

} // namespace quillfern
