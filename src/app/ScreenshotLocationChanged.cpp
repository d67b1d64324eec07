/*
 * Builds the notice shown after the screenshot save folder was changed: one adaptive row whose
 * first item is a folder line and whose second is a group of Undo and Dismiss buttons. The two
 * callbacks are moved into the buttons, so the widget keeps no actions itself, and the folder is
 * stored only in the folder line, which setFolder and folder() pass through to.
 */
#include "app/ScreenshotLocationChanged.h"

#include "app/DismissScreenshotLocationChangeButton.h"
#include "app/FolderLineLabel.h"
#include "app/UndoScreenshotLocationButton.h"
#include "platform/Localization.h"
#include "popup/RowLayout.h"

#include <QHBoxLayout>

namespace quillfern {

ScreenshotLocationChanged::ScreenshotLocationChanged(MainLoop& loop, const QUrl& folder, std::function<void()> undo,
                                                     std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new AdaptiveActionRowLayout(
        AdaptiveActionRow{AdaptiveActionRow::Distribution::leadingAndTrailing, 8, 16}, this);
    FolderLineLabel::Look look;
    look.loadsIcon = false;
    look.symbol = QStringLiteral("checkmark.circle");
    look.secondary = true;
    folderLine_ = new FolderLineLabel(
        loop, folder,
        [](const QString& name) {
            //: Settings > Screenshots, after Quillfern changed where screenshots are saved. %@ is the new folder.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "macOS now saves screenshots to %@"), {name});
        },
        look);
    layout->addWidget(folderLine_);

    // Both buttons sit in one widget so the adaptive row handles them as a single trailing item
    // and moves them together when they don't fit beside the text.
    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(8);
    undoButton_ = new UndoScreenshotLocationButton(std::move(undo));
    dismissButton_ = new DismissScreenshotLocationChangeButton(std::move(dismiss));
    buttonsLayout->addWidget(undoButton_, 0, Qt::AlignVCenter);
    buttonsLayout->addWidget(dismissButton_, 0, Qt::AlignVCenter);
    layout->addWidget(buttons);
}

void ScreenshotLocationChanged::setFolder(const QUrl& folder)
{
    folderLine_->setFolder(folder);
}

QUrl ScreenshotLocationChanged::folder() const
{
    return folderLine_->folder();
}

} // namespace quillfern
