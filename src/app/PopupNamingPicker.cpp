/*
 * A combo box that lists every ScreenshotNaming by title, with its raw value stored as the item's
 * data. Only `activated`, which Qt emits for the person's own choice, reaches `onChoose_`.
 * setSelection blocks signals while it changes the current item. selection() falls back to
 * `original` when the current data parses to no naming.
 */
#include "app/PopupNamingPicker.h"

#include "platform/Localization.h"

#include <QSignalBlocker>

namespace quillfern {

PopupNamingPicker::PopupNamingPicker(std::function<void(ScreenshotNaming)> onChoose, QWidget* parent)
    : QComboBox(parent)
    , onChoose_(std::move(onChoose))
{
    for (const ScreenshotNaming naming : kAllScreenshotNamings)
        addItem(title(naming), rawValue(naming));
    setAccessibleName(labelText());
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const auto naming = screenshotNamingFromRawValue(itemData(index).toString());
        if (naming && onChoose_)
            onChoose_(*naming);
    });
}

void PopupNamingPicker::setSelection(ScreenshotNaming naming)
{
    const QSignalBlocker quiet(this);
    // A naming with no matching item gives index -1, which clears the selection.
    setCurrentIndex(findData(rawValue(naming)));
}

ScreenshotNaming PopupNamingPicker::selection() const
{
    // With no current item the data is empty and fails to parse, so the result is `original`.
    return screenshotNamingFromRawValue(currentData().toString()).value_or(ScreenshotNaming::original);
}

QString PopupNamingPicker::labelText()
{
    //: Settings > General > Naming: the label of the menu of names the popup's filename field starts with.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "New screenshots keep"));
}

} // namespace quillfern
