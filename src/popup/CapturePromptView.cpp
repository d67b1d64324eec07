#include "popup/CapturePromptView.h"

#include "model/AppModel.h"
#include "platform/FocusedButton.h"
#include "platform/MainThread.h"
#include "platform/SystemColor.h"
#include "popup/MoveToTrashButton.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptDurationPicker.h"
#include "popup/PromptErrorBanner.h"
#include "popup/PromptFilenameField.h"
#include "popup/PromptHeader.h"
#include "popup/PromptMoveToTrashButton.h"
#include "popup/PromptPreview.h"
#include "popup/PromptPreviewNoticeView.h"
#include "popup/PromptShape.h"
#include "popup/PromptTextActions.h"
#include "popup/RowLayout.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

// How much of what lies beneath a glass card shows through: little, so text stays legible.
constexpr float kGlassOpacity = 0.94f;
constexpr float kContrastBorderOpacity = 0.6f;

} // namespace

CapturePromptView::CapturePromptView(const CapturePromptContent& content, AppModel* model,
                                     const CapturePromptEnvironment& environment, Appearance appearance,
                                     QWidget* parent)
    : QWidget(parent)
    , content_(content)
    , model_(model)
    , environment_(environment)
    , appearance_(appearance)
    , gate_{0, environment.clock->monotonicNow()}
{
    assertMainThread();
    setObjectName(QStringLiteral("card"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    build();
    render();
}

CapturePromptView::~CapturePromptView()
{
    // The notice's timer only clears this card's notice; nothing is left for it to do.
    noticeDismissal_.cancel();
}

void CapturePromptView::build()
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    header_ = new PromptHeader([this] { dismiss(); }, this);
    preview_ = new PromptPreview(*environment_.runner, *environment_.loop, environment_.isDataless, this);
    // The copy that measures heights is shown off screen: it needs no picture.
    preview_->setLoadsPicture(content_.reportsEdits);
    details_ = new PromptDetails(this);
    textActions_ = new PromptTextActions(this);
    noticeView_ = new PromptPreviewNoticeView(this);
    errorBanner_ = new PromptErrorBanner([this] { dismissError(); }, [this] { deleteInstead(); }, this);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    auto* decisionRow = new AdaptiveActionRowLayout(
        AdaptiveActionRow{AdaptiveActionRow::Distribution::equalWidths, 8, 16});
    temporary_ = new PromptTemporaryButton(duration_, appearance_, [this] { markTemporary(); }, this);
    keep_ = new PromptKeepButton([this] { keep(); }, this);
    copy_ = new PromptCopyButton([this] { copy(); }, this);
    for (QWidget* button : {static_cast<QWidget*>(temporary_), static_cast<QWidget*>(keep_),
                            static_cast<QWidget*>(copy_)})
        decisionRow->addWidget(button);
    // The face needs the button placed in the card.
    temporary_->setAppearance(appearance_);

    auto* durationRow = new AdaptiveActionRowLayout(
        AdaptiveActionRow{AdaptiveActionRow::Distribution::leadingAndTrailing, 8, 16});
    durationPicker_ = new PromptDurationPicker(duration_, this);
    shownDeletes_ = model_ && model_->deletesChosenImmediately();
    moveToTrash_ = PromptMoveToTrashButton::make(shownDeletes_, appearance_, [this] { moveToTrash(); }, this);
    durationRow->addWidget(durationPicker_);
    durationRow->addWidget(moveToTrash_);
    rows->addLayout(decisionRow);
    rows->addLayout(durationRow);

    stack->addWidget(header_);
    stack->addWidget(preview_);
    stack->addWidget(details_);
    stack->addWidget(textActions_);
    stack->addWidget(noticeView_, 0, Qt::AlignHCenter);
    stack->addWidget(errorBanner_);
    stack->addLayout(rows);

    connect(durationPicker_, &PromptDurationPicker::durationChosen, this, [this](TemporaryDuration chosen) {
        duration_ = chosen;
        render();
    });
    PromptFilenameField* field = details_->field();
    connect(field, &PromptFilenameField::nameEdited, this, &CapturePromptView::setNameText);
    connect(field, &PromptFilenameField::submitted, this, &CapturePromptView::markTemporary);
    connect(field, &PromptFilenameField::cancelled, this, &CapturePromptView::cancelNameEdit);
    connect(field, &PromptFilenameField::pressed, this, &CapturePromptView::keyboardFocusWanted);
    connect(preview_, &PromptPreview::copyTextPressed, this, &CapturePromptView::copyText);
    connect(preview_, &PromptPreview::sharePressed, this, &CapturePromptView::share);
    connect(preview_, &PromptPreview::extractWindowRequested, this, &CapturePromptView::extractWindow);
    connect(textActions_, &PromptTextActions::copyTextPressed, this, &CapturePromptView::copyText);
    connect(textActions_, &PromptTextActions::sharePressed, this, &CapturePromptView::share);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A control of its own given the keyboard (Tab, a click): the card takes keys again.
        if (keysWithheld_ && now && now != this && isAncestorOf(now))
            keysWithheld_ = false;
        if (now && now == temporary_)
            setFocusedControl(PromptControl::temporary);
        else if (now && now == details_->field()->lineEdit())
            setFocusedControl(PromptControl::filename);
        else
            setFocusedControl(std::nullopt);
    });
    if (model_)
        connect(model_.data(), &AppModel::deletesChosenImmediatelyChanged, this, &CapturePromptView::render);

    // Return presses the button the person moved the focus to, and otherwise decides Temporary;
    // Escape dismisses. The filename field takes both keys for itself.
    pressFocusedButtonOnReturn(this, [this] {
        if (temporary_->isEnabled() && !keysWithheld_)
            markTemporary();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape in the open duration list closes the list, not the popup.
        if (!keyHeldByPopup(Qt::Key_Escape) && !keysWithheld_)
            dismiss();
    });

    // The card is one container for a screen reader, its parts elements of their own.
    setAccessibleName(header_->titleLabel()->text());
    temporary_->setFocus(Qt::OtherFocusReason);
}

void CapturePromptView::setContent(const CapturePromptContent& content)
{
    const CapturePromptContent old = std::exchange(content_, content);
    if (content_.focusRequest != old.focusRequest)
        focusTemporary();
    if (content_.contentGeneration != old.contentGeneration && content_.contentGeneration != gate_.generation)
        gate_ = {content_.contentGeneration, environment_.clock->monotonicNow()};
    const QString seed = seedName(content_);
    if (seed != seedName(old) && nameText_ == nameSeed_) {
        // Nothing typed: the field follows a rename or a name suggested meanwhile.
        nameSeed_ = seed;
        setNameText(seed);
    }
    render();
}

void CapturePromptView::setAppearance(Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    temporary_->setAppearance(appearance);
    PromptMoveToTrashButton::update(moveToTrash_, shownDeletes_, appearance);
    preview_->setAppearance(appearance);
    noticeView_->setAppearance(appearance);
    update();
}

void CapturePromptView::render()
{
    const CapturePromptContent& c = content_;
    header_->setQueuedCount(c.queuedCount);

    preview_->setVisible(c.showThumbnail);
    if (c.showThumbnail) {
        preview_->setInputs({.item = c.item,
                             .height = c.thumbnailHeight,
                             .pixelSize = c.previewPixelSize,
                             .extraction = c.windowExtraction,
                             .showsActions = c.canReadImage,
                             .hasImageData = c.canReadImage,
                             .isCopyingText = isCopyingText_,
                             .notice = notice_,
                             .shownName = nameText_});
    }
    details_->setInputs(c.item, c.isAnalyzing, c.availability);
    textActions_->setVisible(!c.showThumbnail && c.canReadImage);
    textActions_->setCopyingText(isCopyingText_);
    if (notice_)
        noticeView_->setText(*notice_);
    const bool showsNotice = !c.showThumbnail && notice_.has_value();
    if (showsNotice != noticeView_->isVisibleTo(this)) {
        noticeView_->setVisible(showsNotice);
        // The card's own state, not the snapshot, made it taller or shorter.
        emit naturalHeightChanged();
    }
    errorBanner_->setVisible(c.error.has_value());
    if (c.error)
        errorBanner_->setError(*c.error);

    // While the window scan of Extract Window runs, nothing may be decided on the whole screenshot;
    // while the window is written over it, nothing more may be decided.
    const bool detecting = (c.windowExtraction && !c.windowExtraction->crop()) || c.isSavingWindow;
    for (QWidget* button : {static_cast<QWidget*>(temporary_), static_cast<QWidget*>(keep_),
                            static_cast<QWidget*>(copy_)})
        button->setEnabled(!detecting);
    temporary_->setDuration(duration_);
    durationPicker_->setDuration(duration_);
    const bool deletes = model_ && model_->deletesChosenImmediately();
    if (deletes != shownDeletes_) {
        shownDeletes_ = deletes;
        PromptMoveToTrashButton::update(moveToTrash_, deletes, appearance_);
    }
}

void CapturePromptView::handleAppear()
{
    if (model_)
        duration_ = model_->lastTemporaryDuration();
    gate_ = {content_.contentGeneration, environment_.clock->monotonicNow()};
    nameSeed_ = seedName(content_);
    nameText_ = nameSeed_;
    details_->field()->setName(nameText_);
    reportNameEdit();
    if (content_.focusRequest > 0)
        focusTemporary();
    render();
}

void CapturePromptView::reportNameEdit()
{
    if (!content_.reportsEdits || !model_)
        return;
    model_->setPromptNameEdit(PromptNameEdit{content_.item.id, nameText_, nameText_ != nameSeed_,
                                             focusedControl_ == PromptControl::filename});
}

void CapturePromptView::setNameText(const QString& text)
{
    if (text == nameText_)
        return;
    nameText_ = text;
    details_->field()->setName(text);
    if (preview_->isVisibleTo(this))
        render();
    reportNameEdit();
}

void CapturePromptView::setFocusedControl(std::optional<PromptControl> control)
{
    if (control == focusedControl_)
        return;
    focusedControl_ = control;
    reportNameEdit();
}

QWidget* CapturePromptView::openList() const
{
    // A list or menu is a window of its own, whose owner is somewhere in the card.
    QWidget* popup = QApplication::activePopupWidget();
    for (const QWidget* owner = popup; owner; owner = owner->parentWidget()) {
        if (owner == this)
            return popup;
    }
    return nullptr;
}

bool CapturePromptView::holdsUnfinishedKeys() const
{
    if (decided_)
        return false;
    // Keys withheld here were meant for a card before this one; the person may still be typing
    // them when this card goes too.
    if (keysWithheld_)
        return true;
    const QWidget* focused = QApplication::focusWidget();
    return openList() || (focused && focused == details_->field()->lineEdit());
}

void CapturePromptView::closeOpenList()
{
    if (QWidget* list = openList())
        list->close();
}

void CapturePromptView::withholdKeys()
{
    keysWithheld_ = true;
    // The card itself holds the keyboard: no control shows the focus or takes a key meant for
    // the list or field that went with the card before.
    setFocus(Qt::OtherFocusReason);
    setFocusedControl(std::nullopt);
}

void CapturePromptView::focusTemporary()
{
    keysWithheld_ = false;
    temporary_->setFocus(Qt::OtherFocusReason);
    setFocusedControl(PromptControl::temporary);
}

QString CapturePromptView::seedName(const CapturePromptContent& content) const
{
    return content.item.displayName(content.naming);
}

std::optional<ScreenshotItem> CapturePromptView::currentRecord() const
{
    if (!model_)
        return std::nullopt;
    const std::vector<ScreenshotItem>& items = model_->items();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const ScreenshotItem& item) { return item.id == content_.item.id; });
    if (found == items.end())
        return std::nullopt;
    return *found;
}

bool CapturePromptView::passesGate() const
{
    return gate_.allows(environment_.clock->monotonicNow());
}

void CapturePromptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        handleAppear();
    }
}

void CapturePromptView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool solid = appearance_.reduceTransparency || appearance_.increaseContrast;
    QColor fill = resolvedColor(SystemColor::background, palette());
    // Glass here is the window background, nearly opaque, over whatever lies beneath the popup.
    if (!solid)
        fill.setAlphaF(kGlassOpacity);
    QPainterPath card;
    card.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(card, fill);
    if (appearance_.increaseContrast) {
        QColor border = resolvedColor(SystemColor::primary, palette());
        border.setAlphaF(kContrastBorderOpacity);
        QPainterPath inside;
        inside.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
        painter.setPen(QPen(border, 1));
        painter.drawPath(inside);
    }
}

bool CapturePromptView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        emit naturalHeightChanged();
        break;
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace quillfern
