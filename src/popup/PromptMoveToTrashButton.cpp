#include "popup/PromptMoveToTrashButton.h"

#include "platform/Localization.h"
#include "popup/MoveToTrashButton.h"
#include "popup/PromptDestructiveButtonStyle.h"

namespace quillfern {

MoveToTrashButton* PromptMoveToTrashButton::make(bool deletes, Appearance appearance, std::function<void()> action,
                                                 QWidget* parent)
{
    auto* button = new MoveToTrashButton(deletes, std::move(action), parent);
    button->setObjectName(QStringLiteral("moveToTrash"));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    update(button, deletes, appearance);
    return button;
}

void PromptMoveToTrashButton::update(MoveToTrashButton* button, bool deletes, Appearance appearance)
{
    button->setDeletes(deletes);
    if (deletes) {
        //: Tooltip of the popup's Delete button, shown in place of Move to Trash when files are deleted instead.
        button->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Delete this screenshot’s file")));
        //: Screen-reader hint of the popup's Delete button.
        button->setAccessibleDescription(localized(
            QT_TRANSLATE_NOOP("Quillfern", "Deletes only this image, asking first. It can’t be recovered.")));
    } else {
        //: Tooltip of the popup's Move to Trash button.
        button->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Move this screenshot to Trash")));
        //: Screen-reader hint of the popup's Move to Trash button.
        button->setAccessibleDescription(localized(QT_TRANSLATE_NOOP(
            "Quillfern", "Moves only this image to Trash, without asking. You can restore it from Trash in Finder.")));
    }
    if (button->parentWidget())
        PromptDestructiveButtonStyle{appearance}.apply(button);
}

} // namespace quillfern
