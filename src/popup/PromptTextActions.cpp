#include "popup/PromptTextActions.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SymbolIcon.h"
#include "popup/PromptPreviewSymbol.h"
#include "popup/RowLayout.h"

#include <QPushButton>

namespace quillfern {

namespace {

constexpr QSize kTextActionSymbolSize(14, 14);

} // namespace

PromptTextActions::PromptTextActions(QWidget* parent)
    : QWidget(parent)
{
    assertMainThread();
    auto* layout = new TrustedHeightRowLayout(TrustedHeightRow{8}, this);

    //: Button that copies the text in the screenshot, shown in the popup when its preview is turned off.
    copyText_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy Text")), this);
    copyText_->setObjectName(QStringLiteral("textCopyText"));
    copyText_->setIconSize(kTextActionSymbolSize);
    //: Tooltip of the popup's Copy Text button when the preview is turned off.
    copyText_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy the text in this screenshot")));
    copyTextSymbol_ = new PromptPreviewSymbol(QStringLiteral("text.viewfinder"), this);
    connect(copyTextSymbol_, &PromptPreviewSymbol::changed, this, &PromptTextActions::refreshCopyTextIcon);

    //: Button that opens the screenshot in another app, shown in the popup when its preview is turned off.
    share_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Share")), this);
    share_->setObjectName(QStringLiteral("textShare"));
    share_->setIcon(SymbolIcon(QStringLiteral("square.and.arrow.up")).icon(share_));
    share_->setIconSize(kTextActionSymbolSize);
    //: Tooltip of the popup's Share button when the preview is turned off.
    share_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Share this screenshot")));

    for (QPushButton* button : {copyText_, share_}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
    }
    connect(copyText_, &QPushButton::clicked, this, &PromptTextActions::copyTextPressed);
    connect(share_, &QPushButton::clicked, this, &PromptTextActions::sharePressed);
    refreshCopyTextIcon();
}

void PromptTextActions::setCopyingText(bool copying)
{
    copyTextSymbol_->setWorking(copying);
}

void PromptTextActions::refreshCopyTextIcon()
{
    if (!copyTextSymbol_->isWorking()) {
        copyText_->setIcon(copyTextSymbol_->symbol().icon(copyText_));
        return;
    }
    const QColor color = copyText_->palette().color(QPalette::Active, QPalette::ButtonText);
    copyText_->setIcon(QIcon(copyTextSymbol_->pixmap(kTextActionSymbolSize, copyText_->devicePixelRatioF(), color)));
}

} // namespace quillfern
