#include "popup/PromptDurationPicker.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace quillfern {

PromptDurationPicker::PromptDurationPicker(TemporaryDuration duration, QWidget* parent)
    : QWidget(parent)
{
    assertMainThread();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    //: Label before the popup's duration menu, which reads like "Temporary for: 5 Minutes".
    label_ = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary for")), this);
    label_->setTextFormat(Qt::PlainText);
    menu_ = new QComboBox(this);
    menu_->setObjectName(QStringLiteral("duration"));
    for (const TemporaryDuration choice : kAllTemporaryDurations)
        menu_->addItem(title(choice), int(rawValue(choice)));
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label_->setBuddy(menu_);
    //: Tooltip of the popup's duration menu.
    menu_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose how long to keep this screenshot")));
    //: What a screen reader calls the popup's duration menu.
    menu_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary duration")));
    layout->addWidget(label_);
    layout->addWidget(menu_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDuration(duration);
    // `activated` comes from the person's choice only.
    connect(menu_, &QComboBox::activated, this, [this] { emit durationChosen(this->duration()); });
}

TemporaryDuration PromptDurationPicker::duration() const
{
    return temporaryDurationFromRawValue(menu_->currentData().toInt()).value_or(TemporaryDuration::fiveMinutes);
}

void PromptDurationPicker::setDuration(TemporaryDuration duration)
{
    const int index = menu_->findData(int(rawValue(duration)));
    if (index >= 0 && index != menu_->currentIndex())
        menu_->setCurrentIndex(index);
}

} // namespace quillfern
