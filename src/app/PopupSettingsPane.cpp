#include "app/PopupSettingsPane.h"

#include "app/SettingsBinding.h"
#include "app/SettingsForm.h"
#include "app/SettingsSecondsSpinBox.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace quillfern {

namespace {

constexpr int kFieldSpacing = 4;

} // namespace

PopupSettingsPane::PopupSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , form_(SettingsBinding::formIn(this))
{
    assertMainThread();

    SettingsForm::Section* appearance = form_->addSection();
    //: Settings > Popup toggle: whether the popup shows the screenshot.
    thumbnail_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Show image thumbnail in popup")),
                                         model, &AppModel::setShowPopupThumbnail);
    appearance->addRow(thumbnail_);

    //: Settings > Popup section header.
    SettingsForm::Section* timeout = form_->addSection(localized(QT_TRANSLATE_NOOP("Quillfern", "Timeout")));
    //: Settings > Popup toggle: whether the popup closes by itself after a number of seconds.
    autoDismiss_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Automatically dismiss the popup")),
                                           model, &AppModel::setPopupAutoSaveEnabled);
    timeout->addRow(autoDismiss_);

    seconds_ = new SettingsSecondsSpinBox;
    //: What a screen reader says for the seconds field in Settings > Popup.
    seconds_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Popup timeout in seconds")));
    connect(seconds_, &QSpinBox::valueChanged, this, [this](int seconds) {
        if (model_)
            model_->setPopupAutoSaveSeconds(seconds);
    });
    auto* field = new QWidget;
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(kFieldSpacing);
    // The field keeps to the row's trailing edge.
    fieldLayout->addStretch(1);
    fieldLayout->addWidget(seconds_);
    timeoutLabel_ = new QLabel;
    timeoutLabel_->setBuddy(seconds_);
    timeoutRow_ = SettingsForm::labelledRow(timeoutLabel_, field);
    timeout->addRow(timeoutRow_);
    //: Footer of the Timeout section in Settings > Popup.
    timeout->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "A screenshot whose popup closes on its own is kept without a deletion timer, under the name in "
                     "the popup’s filename field. The countdown pauses while you use the popup or type a name.")));

    SettingsBinding::redrawOnChange(model, this, [this] { redraw(); });
    redraw();
}

void PopupSettingsPane::redraw()
{
    assertMainThread();
    if (!model_)
        return;
    const AppModel& model = *model_;
    SettingsBinding::showChecked(thumbnail_, model.showPopupThumbnail());
    SettingsBinding::showChecked(autoDismiss_, model.popupAutoSaveEnabled());
    const int seconds = model.popupAutoSaveSeconds();
    //: Settings > Popup label of the seconds field. %lld is the number of seconds; translations vary with it.
    timeoutLabel_->setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss after %lld seconds"), {static_cast<long long>(seconds)}));
    if (seconds_->value() != seconds) {
        const QSignalBlocker quiet(seconds_);
        seconds_->setValue(seconds);
    }
    SettingsForm::setRowShown(timeoutRow_, model.popupAutoSaveEnabled());
}

} // namespace quillfern
