/*
 * Shows one Inbox record in detail: its editable name, its metadata, Keep, Move and Trash buttons,
 * a download row for a file kept only by a cloud provider, its description, its analysis status,
 * and a preview or a notice that the file can't be reached. The constructor builds the widget tree
 * once. setInputs can be called again and again and pushes the record and its flags into every
 * child. The buttons' callbacks read inputs_ when clicked, so they act on the record set last. A
 * posted reconcile checks a download-row record against the disk when the row appears or the pane
 * is shown, and dragging the preview drags the record's file.
 */
#include "inbox/ScreenshotDetailView.h"

#include "imaging/AnalysisStatusRow.h"
#include "imaging/ScreenshotThumbnail.h"
#include "inbox/ContentUnavailableView.h"
#include "inbox/DetailButtons.h"
#include "inbox/DetailMetadata.h"
#include "inbox/DownloadStatusRow.h"
#include "inbox/InboxModelActions.h"
#include "inbox/InboxPresentation.h"
#include "inbox/LiteralText.h"
#include "inbox/ScreenshotNameEditor.h"
#include "inbox/WrappingTextView.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"
#include "popup/MoveToTrashButton.h"
#include "popup/RowLayout.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillfern {

// An unreachable file disables both image actions and Share; an evicted but reachable one disables
// only the image actions, so evicted alone gives imageActionsEnabled false and shareEnabled true.
ScreenshotDetailView::ToolbarState ScreenshotDetailView::ToolbarState::of(bool isUnavailable, bool isEvicted)
{
    ToolbarState state;
    state.imageActionsEnabled = !isUnavailable && !isEvicted;
    state.shareEnabled = !isUnavailable;
    state.shareTooltip = isUnavailable ?
                                       //: Tooltip of the disabled Share button when the screenshot’s file can’t be reached.
                                       localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern can’t reach this screenshot’s file, so there’s nothing to send"))
                                       //: Tooltip of the Share button in the Inbox toolbar.
                                       : localized(QT_TRANSLATE_NOOP("Quillfern", "Send this screenshot with Mail, Messages, AirDrop, or another service"));
    return state;
}

void ScreenshotDetailView::keep(AppModel& model, const QUuid& id)
{
    // An id no longer in the list does nothing. Otherwise the record is made permanent, its
    // prompts are resolved, and the model is saved at once.
    const auto position = model.indexOfItem(id);
    if (!position)
        return;
    model.makePermanent(*position);
    model.resolvePrompts({id});
    model.saveNow();
}

ScreenshotDetailView::ScreenshotDetailView(AppModel& model, std::shared_ptr<InboxPresentation> presentation,
                                           InboxServices services, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("detailView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    nameEditor_ = new ScreenshotNameEditor(model, presentation_, *model.runtime().loop, this);
    header->addWidget(nameEditor_);
    Clock* clock = model.runtime().clock;
    // The metadata reads the time through the clock each time it asks; without a clock it gets a
    // default Date.
    metadata_ = new DetailMetadata([clock] { return clock ? clock->now() : Date{}; }, this);
    header->addWidget(metadata_);
    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("detailActions"));
    auto* actions = new AdaptiveActionRowLayout(
        AdaptiveActionRow{AdaptiveActionRow::Distribution::leadingAndTrailing, 8, 16}, actionRow);
    // The id is read when clicked, so Keep acts on the record shown then.
    keep_ = new DetailKeepButton([this] {
        if (model_)
            keep(*model_, inputs_.item.id);
    }, actionRow);
    actions->addWidget(keep_);
    move_ = new DetailMoveButton([this] {
        // The dialog may outlive this pane (the record can leave the list meanwhile): only the
        // id goes to the model, and nothing of the pane is touched afterwards.
        if (model_)
            InboxModelActions::moveAndRename(*model_, QUuid(inputs_.item.id));
    }, actionRow);
    actions->addWidget(move_);
    trash_ = new MoveToTrashButton(false, [this] {
        // Nothing is deleted here: the presentation gets the reason, then the record as its
        // deletion candidate.
        presentation_->setDeletionReason(DisposalReason::chosen);
        presentation_->setDeletionCandidate(inputs_.item);
    }, actionRow);
    actions->addWidget(trash_);
    header->addWidget(actionRow);
    column->addLayout(header);

    downloadRow_ = new DownloadStatusRow(this);
    column->addWidget(downloadRow_);

    descriptionLine_ = new QWidget(this);
    auto* descriptionRow = new QHBoxLayout(descriptionLine_);
    descriptionRow->setContentsMargins(0, 0, 0, 0);
    descriptionRow->setSpacing(6);
    descriptionRow->addWidget(new SymbolIconView(QStringLiteral("analysis-sparkles"), 16, QPalette::PlaceholderText,
                                                 descriptionLine_),
                              0, Qt::AlignTop);
    description_ = new WrappingTextView(descriptionLine_);
    description_->setObjectName(QStringLiteral("detailDescription"));
    descriptionRow->addWidget(description_, 1);
    column->addWidget(descriptionLine_);

    analysis_ = new AnalysisStatusRow(this);
    column->addWidget(analysis_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    previewStack_ = new QStackedWidget(this);
    // The preview is loaded on the runtime's runner and told which files are dataless through the
    // model's dependencies.
    thumbnail_ = new ScreenshotThumbnail(*model.runtime().runner, model.dependencies().isDataless, previewStack_);
    thumbnail_->setObjectName(QStringLiteral("detailPreview"));
    //: Spoken hint of the large preview in the Inbox detail.
    thumbnail_->setAccessibleDescription(localized(QT_TRANSLATE_NOOP("Quillfern", "Drag this preview into another app to put the screenshot’s file there.")));
    // The filter sees the preview's mouse events to start a file drag.
    thumbnail_->installEventFilter(this);
    previewStack_->addWidget(thumbnail_);
    // The notice shares the stack with the preview, and setInputs shows one or the other.
    unavailable_ = new ContentUnavailableView(
        {QStringLiteral("exclamationmark.triangle"),
         //: Title in place of the preview when a screenshot’s file can’t be reached.
         localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot Unavailable")),
         //: Description in place of the preview when a screenshot’s file can’t be reached.
         localized(QT_TRANSLATE_NOOP("Quillfern", "The file can’t be found, or Quillfern doesn’t have access to its folder. Choose the screenshot folder again in Settings, or remove this screenshot from the Inbox."))},
        previewStack_);
    previewStack_->addWidget(unavailable_);
    column->addWidget(previewStack_, 1);
}

void ScreenshotDetailView::setInputs(const Inputs& inputs)
{
    // Worked out from the old inputs before they are replaced, so a reconcile is posted only when
    // the download row newly appears.
    const bool showedDownloadRow = hasInputs_ && inputs_.isEvicted && !inputs_.isUnavailable;
    inputs_ = inputs;
    hasInputs_ = true;
    const ScreenshotItem& item = inputs_.item;
    const bool readable = !inputs_.isUnavailable && !inputs_.isEvicted;
    if (!model_)
        return;
    AppModel& model = *model_;

    // One on its way to the Trash takes no new name, decision or place: it would be shown and
    // then thrown away with the file.
    const bool decidable = !inputs_.isUnavailable && !item.pendingDisposal;
    nameEditor_->setInputs(item, decidable);

    // The original of this record, if the model has one, for the metadata's Show Original link.
    const auto source = InboxPresentation::originalItem(item, model);
    DetailMetadata::Inputs facts;
    facts.item = item;
    facts.isUnavailable = inputs_.isUnavailable;
    facts.isEvicted = inputs_.isEvicted;
    facts.sourceItem = source;
    facts.onShowOriginal = [this] {
        if (model_)
            presentation_->showOriginal(inputs_.item, *model_);
    };
    // Text counts as being read during an analysis or a text extraction of this id.
    facts.isReadingText = inputs_.isAnalyzing || presentation_->extractingTextIDs().contains(item.id);
    metadata_->setInputs(std::move(facts));

    // Keep is hidden once the record is permanent, and disabled while it can't take a decision.
    keep_->setVisible(item.state != ScreenshotItem::State::permanent);
    keep_->setEnabled(decidable);
    move_->setEnabled(decidable);
    // Trash stays enabled for an unreachable file and is disabled only while a disposal is
    // pending.
    trash_->setEnabled(!item.pendingDisposal);
    const bool deletes = model.deletesChosenImmediately();
    trash_->setDeletes(deletes);
    // A button that deletes for good must not promise the Trash.
    trash_->setToolTip(deletes
                           //: Tooltip of the Inbox detail's Delete button, shown in place of Move to Trash when files are deleted instead.
                           ? localized(QT_TRANSLATE_NOOP("Quillfern", "Delete this screenshot’s file"))
                           //: Tooltip of the Move to Trash button in the Inbox detail.
                           : localized(QT_TRANSLATE_NOOP("Quillfern", "Move this screenshot to Trash")));

    const bool showsDownloadRow = inputs_.isEvicted && !inputs_.isUnavailable;
    downloadRow_->setVisible(showsDownloadRow);
    if (showsDownloadRow) {
        // The record's download state, if the model holds one; none when it doesn't.
        const auto state = model.downloadStates().constFind(item.id);
        // The row's callbacks capture the model weakly, plus copies of the id, URL and reveal
        // function, not the pane, so they act on the record shown when they were set.
        QPointer<AppModel> weakModel = model_;
        const QUuid id = item.id;
        const QUrl url = item.url;
        const RevealFunction reveal = services_.reveal;
        downloadRow_->setInputs(
            model.canDownload(id),
            state == model.downloadStates().constEnd() ? std::nullopt : std::optional<DownloadState>(*state),
            [weakModel, id] {
                if (weakModel)
                    weakModel->requestDownload(id);
            },
            [reveal, url] {
                if (reveal)
                    reveal({url});
            });
        if (!showedDownloadRow)
            reconcileSoon();
    }

    // The text is cut to kShownDescriptionLength; the line shows whenever a description is stored,
    // even an empty one.
    const QString description = boundedText(item.imageDescription.value_or(QString()), kShownDescriptionLength);
    descriptionLine_->setVisible(item.imageDescription.has_value());
    description_->setText(description);

    // Analyze gets a callback only when the file is readable; otherwise the row gets an empty
    // function.
    std::function<void()> onAnalyze;
    if (readable)
        onAnalyze = [this] {
            if (model_)
                model_->startAnalysis(inputs_.item);
        };
    analysis_->setInputs(item, inputs_.isAnalyzing, inputs_.availability, AnalysisStatusSurface::inbox, std::move(onAnalyze));

    if (inputs_.isUnavailable) {
        previewStack_->setCurrentWidget(unavailable_);
    } else {
        ScreenshotThumbnail::Inputs preview;
        preview.url = item.url;
        preview.maxPointSize = 1600;
        //: Spoken label of the Inbox detail’s preview when the screenshot has no description.
        preview.accessibilityLabel = item.imageDescription ? description : localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot preview"));
        preview.identity = item.fileIdentity;
        // An evicted file is previewed without image data, so the thumbnail doesn't read the file.
        preview.hasImageData = !inputs_.isEvicted;
        preview.cornerRadius = 10;
        preview.alignment = Qt::AlignTop | Qt::AlignHCenter;
        thumbnail_->setInputs(preview);
        previewStack_->setCurrentWidget(thumbnail_);
    }
}

std::optional<ScreenshotFileTransfer> ScreenshotDetailView::previewTransfer() const
{
    // No transfer before the first inputs or for an unreachable file; an evicted file still yields
    // its URL.
    if (!hasInputs_ || inputs_.isUnavailable)
        return std::nullopt;
    return ScreenshotFileTransfer{inputs_.item.url};
}

void ScreenshotDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The download row checks its record against the disk each time it comes on screen.
    if (hasInputs_ && inputs_.isEvicted && !inputs_.isUnavailable)
        reconcileSoon();
}

void ScreenshotDetailView::reconcileSoon()
{
    if (!model_)
        return;
    QPointer<AppModel> model = model_;
    QPointer<ScreenshotDetailView> self = this;
    const QUuid id = inputs_.item.id;
    // Posted to a later turn; it runs only if the model and the pane still exist and the pane
    // still shows the same id.
    model_->runtime().loop->post([model, self, id] {
        // Gone with its pane, or another record by now: nothing to check.
        if (model && self && self->inputs_.item.id == id)
            model->reconcileItem(id);
    });
}

bool ScreenshotDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != thumbnail_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press records where a drag would start.
        if (mouse->button() == Qt::LeftButton)
            dragStart_ = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With the left button held, a drag starts once the Manhattan distance from the press
        // reaches the start distance: from (0,0) to (6,5) is 11, enough for a distance of 10.
        if ((mouse->buttons() & Qt::LeftButton)
            && (mouse->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            if (const auto transfer = previewTransfer())
                transfer->drag(thumbnail_);
            // The move is consumed even when there is no transfer, so the preview sees none of it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfern
