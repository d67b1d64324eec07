#include "popup/PromptPreviewActions.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "popup/PromptFocusRing.h"
#include "popup/PromptPreviewButton.h"
#include "popup/PromptPreviewSymbol.h"

#include <QHBoxLayout>

namespace quillfern {

PromptPreviewActions::PromptPreviewActions(QWidget* parent)
    : QWidget(parent)
{
    assertMainThread();
    auto* layout = new QHBoxLayout(this);
    // Room for the buttons' focus rings, which are drawn in this row: a ring reaches outside its
    // button, and this row would cut off what reaches outside it.
    const int ring = PromptFocusRing::kContrastingOutset;
    layout->setContentsMargins(ring, ring, ring, ring);
    layout->setSpacing(6);

    using Kind = PromptPreviewButton::Kind;
    //: Round button over the popup's preview that copies the text in the screenshot; shown as an icon.
    copyText_ = new PromptPreviewButton(Kind::button, localized(QT_TRANSLATE_NOOP("Quillfern", "Copy Text")),
                                        QStringLiteral("text.viewfinder"), this);
    copyText_->setObjectName(QStringLiteral("previewCopyText"));
    //: Tooltip of the Copy Text button over the popup's preview.
    copyText_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy the text in this preview")));
    //: Screen-reader hint of the Copy Text button over the popup's preview.
    copyText_->setAccessibleDescription(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Recognizes the text in the preview and puts it on the clipboard.")));

    //: Round button over the popup's preview that opens the screenshot in another app; shown as an icon.
    share_ = new PromptPreviewButton(Kind::button, localized(QT_TRANSLATE_NOOP("Quillfern", "Share")),
                                     QStringLiteral("square.and.arrow.up"), this);
    share_->setObjectName(QStringLiteral("previewShare"));
    //: Tooltip of the Share button over the popup's preview.
    share_->setToolTip(localized(
        QT_TRANSLATE_NOOP("Quillfern", "Send this screenshot with Mail, Messages, AirDrop, or another service")));
    //: Screen-reader hint of the Share button over the popup's preview.
    share_->setAccessibleDescription(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Opens the share menu for the picture in the preview, under the name in the Filename field.")));

    //: Toggle over the popup's preview that narrows the screenshot to the one application window in it; shown as an icon.
    extractWindow_ = new PromptPreviewButton(Kind::toggle, localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Window")),
                                             QStringLiteral("macwindow"), this);
    extractWindow_->setObjectName(QStringLiteral("previewExtractWindow"));
    //: Tooltip of the Extract Window toggle over the popup's preview.
    extractWindow_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Save only the window in this screenshot")));
    //: Screen-reader hint of the Extract Window toggle over the popup's preview.
    extractWindow_->setAccessibleDescription(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "When on, Keep, Temporary, Copy, and the timeout save only the window found in the screenshot, and "
                     "the original moves to Trash. Share sends only the window too.")));

    for (PromptPreviewButton* button : {copyText_, share_, extractWindow_})
        layout->addWidget(button);
    connect(copyText_, &QAbstractButton::clicked, this, &PromptPreviewActions::copyTextPressed);
    connect(share_, &QAbstractButton::clicked, this, &PromptPreviewActions::sharePressed);
    connect(extractWindow_, &PromptPreviewButton::toggleRequested, this, &PromptPreviewActions::extractWindowRequested);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PromptPreviewActions::setState(State state)
{
    copyText_->symbol()->setWorking(state.isCopyingText);
    copyText_->setEnabled(!state.isDetectingWindow);
    share_->setEnabled(!state.isDetectingWindow);
    extractWindow_->setOn(state.extractsWindow);
    extractWindow_->symbol()->setWorking(state.isDetectingWindow);
}

void PromptPreviewActions::setAppearance(Appearance appearance)
{
    for (PromptPreviewButton* button : {copyText_, share_, extractWindow_})
        button->setAppearance(appearance);
}

} // namespace quillfern
