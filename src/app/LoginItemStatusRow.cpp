/*
 * Stacks a notice label above a "Open Login Items Settings" button and fills both from a login
 * item status. setStatus() sets the notice's symbol, text and style and the button's visibility
 * for the two statuses that need a notice, then shows or hides the whole form row. The constructor
 * builds both children before its first setStatus() call, because that call writes to them.
 */
#include "app/LoginItemStatusRow.h"

#include "app/LoginItemsSettingsButton.h"
#include "app/SettingsAccessibility.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

namespace quillfern {

namespace {

constexpr int kStatusSpacing = 6;

} // namespace

LoginItemStatusRow::LoginItemStatusRow(LoginItemService::Status status, std::function<void()> openSettings,
                                       QWidget* parent)
    : QWidget(parent)
    , status_(status)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kStatusSpacing);
    notice_ = new SettingsLabel(this);
    SettingsAccessibility::makeCombinedElement(notice_);
    layout->addWidget(notice_);
    settingsButton_ = new LoginItemsSettingsButton(std::move(openSettings), this);
    layout->addWidget(settingsButton_, 0, Qt::AlignLeading);
    // Must follow the creation of notice_ and settingsButton_, which setStatus() dereferences.
    setStatus(status);
}

void LoginItemStatusRow::setStatus(LoginItemService::Status status)
{
    status_ = status;
    switch (status) {
    case LoginItemService::Status::requiresApproval:
        notice_->setSymbol(QStringLiteral("exclamationmark.triangle"), SettingsLabel::tint(QPalette::WindowText));
        //: Settings > General, under "Open Quillfern at login" while the system waits for the person to approve it.
        notice_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Waiting for your approval in Login Items settings.")));
        notice_->setSecondary(false);
        settingsButton_->show();
        break;
    case LoginItemService::Status::notFound:
        notice_->setSymbol(QStringLiteral("analysis-info"), SettingsLabel::tint(QPalette::PlaceholderText));
        //: Settings > General, under "Open Quillfern at login" when this copy of Quillfern can't be registered to open at login.
        notice_->setText(localized(QT_TRANSLATE_NOOP(
            "Quillfern",
            "Opening at login isn’t available for this copy of Quillfern. Move Quillfern to the Applications folder and try again.")));
        notice_->setSecondary(true);
        settingsButton_->hide();
        break;
    case LoginItemService::Status::notRegistered:
    // These statuses leave the notice and button as the last status set them; the row is hidden
    // below, which hides them too.
    case LoginItemService::Status::enabled:
        break;
    }
    // True only for requiresApproval and notFound, the two statuses that filled the notice above.
    const bool shows = status == LoginItemService::Status::requiresApproval || status == LoginItemService::Status::notFound;
    // The screen reader name follows whatever text the notice now holds, including text kept from
    // an earlier status.
    notice_->setAccessibleName(notice_->text());
    SettingsForm::setRowShown(this, shows);
}

} // namespace quillfern
