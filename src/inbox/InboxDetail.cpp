#include "inbox/InboxDetail.h"

#include "inbox/ContentUnavailableView.h"
#include "inbox/FolderSetupView.h"
#include "inbox/InboxBanners.h"
#include "inbox/InboxModelActions.h"
#include "inbox/InboxPresentation.h"
#include "inbox/ScreenshotDetailView.h"
#include "inbox/ScreenshotSelectionView.h"
#include "inbox/SelectionSummaryTracker.h"
#include "model/AppModel.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

namespace quillfern {

namespace {

// The records selected when a command is chosen; the model passes over any gone since.
std::vector<QUuid> selectedIDs(const AppModel& model)
{
    const QSet<QUuid>& selected = model.selectedItemIDs();
    return std::vector<QUuid>(selected.begin(), selected.end());
}

} // namespace

InboxDetail::Content InboxDetail::contentFor(bool hasSelectedItem, qsizetype selectedCount, bool hasWatchFolder,
                                             bool hasItems)
{
    if (!hasSelectedItem && selectedCount > 1)
        return Content::selection;
    if (hasSelectedItem)
        return Content::detail;
    if (!hasWatchFolder)
        return Content::folderSetup;
    if (hasItems)
        return Content::noSelection;
    return Content::noScreenshots;
}

InboxDetail::InboxDetail(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxServices services,
                         QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("inboxDetail"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    banners_ = new InboxBanners(model, this);
    column_->addWidget(banners_);
    selectionSummary_ = new SelectionSummaryTracker(model, this);
    refresh();
}

ScreenshotDetailView* InboxDetail::detailView() const
{
    return content_ == Content::detail ? static_cast<ScreenshotDetailView*>(body_) : nullptr;
}

ScreenshotSelectionView* InboxDetail::selectionView() const
{
    return content_ == Content::selection ? static_cast<ScreenshotSelectionView*>(body_) : nullptr;
}

ContentUnavailableView* InboxDetail::placeholder() const
{
    return content_ == Content::noSelection || content_ == Content::noScreenshots
               ? static_cast<ContentUnavailableView*>(body_)
               : nullptr;
}

void InboxDetail::replaceBody(QWidget* body)
{
    // Deleted at once: a pane for a record the person has moved past stops loading its preview
    // now, rather than when the event loop next gets to it. The column is only ever redrawn from
    // the window's coalesced redraw, never from inside the pane.
    if (body_) {
        column_->removeWidget(body_);
        delete body_;
    }
    body_ = body;
    column_->addWidget(body_, 1);
}

void InboxDetail::showPlaceholder(const ContentUnavailableView::Content& content, ContentUnavailableView* shown)
{
    // One placeholder gives way to the other in place: at launch the empty Inbox's turns into the
    // one for no selection in the turn the records land, which has the list to lay out as well.
    if (shown) {
        shown->setContent(content);
        return;
    }
    replaceBody(new ContentUnavailableView(content, this));
}

void InboxDetail::refresh()
{
    if (!model_)
        return;
    AppModel& model = *model_;
    const auto selected = model.selectedItem();
    // Until the folder of an earlier run is known the pane shows what it shows for a chosen folder:
    // asking a person who has one to choose it would be wrong, if only for a moment.
    const bool hasWatchFolder = model.watchFolderURL().has_value() || model.awaitsStoredFolder();
    const Content next = contentFor(selected.has_value(), model.selectedItemIDs().size(), hasWatchFolder,
                                    !model.items().empty());
    banners_->setShowsFolderBanner(selected.has_value());

    // The detail's identity is its record: another record gets a new pane.
    const bool sameBody = built_ && next == content_ && (next != Content::detail || selected->id == detailID_);
    ContentUnavailableView* placeholderBefore = placeholder();
    content_ = next;
    built_ = true;
    QPointer<AppModel> weakModel = model_;
    switch (next) {
    case Content::selection: {
        if (!sameBody) {
            ScreenshotSelectionView::Actions actions;
            // Each acts on the records selected when it is chosen.
            actions.onKeep = [weakModel] {
                if (weakModel)
                    InboxModelActions::keepItems(*weakModel, selectedIDs(*weakModel));
            };
            actions.onMarkTemporary = [weakModel](TemporaryDuration duration) {
                if (weakModel)
                    InboxModelActions::makeItemsTemporary(*weakModel, selectedIDs(*weakModel),
                                                          duration);
            };
            actions.onMoveToTrash = [weakModel, presentation = std::weak_ptr<InboxPresentation>(presentation_)] {
                const auto shared = presentation.lock();
                if (weakModel && shared)
                    shared->requestDeletion(*weakModel, weakModel->selectedItemIDs(), DisposalReason::chosen);
            };
            replaceBody(new ScreenshotSelectionView(std::move(actions), this));
        }
        static_cast<ScreenshotSelectionView*>(body_)->setInputs(
            selectionSummary_->summary(),
            presentation_->textExtraction(), model.deletesChosenImmediately());
        break;
    }
    case Content::detail: {
        if (!sameBody) {
            detailID_ = selected->id;
            replaceBody(new ScreenshotDetailView(model, presentation_, services_, this));
        }
        ScreenshotDetailView::Inputs inputs;
        inputs.item = *selected;
        inputs.isUnavailable = model.unavailableItemIDs().contains(selected->id);
        inputs.isEvicted = model.evictedItemIDs().contains(selected->id);
        inputs.isAnalyzing = model.analyzingIDs().contains(selected->id);
        inputs.availability = model.analysisAvailability();
        static_cast<ScreenshotDetailView*>(body_)->setInputs(inputs);
        break;
    }
    case Content::folderSetup:
        if (!sameBody)
            replaceBody(new FolderSetupView(model, this));
        break;
    case Content::noSelection:
        if (!sameBody)
            showPlaceholder({QStringLiteral("rectangle.dashed"),
                             //: Placeholder title of the Inbox detail when nothing is selected.
                             localized(QT_TRANSLATE_NOOP("Quillfern", "No Screenshot Selected")),
                             //: Placeholder description of the Inbox detail when nothing is selected.
                             localized(QT_TRANSLATE_NOOP("Quillfern", "Select a screenshot to review, extract, or save it."))},
                            placeholderBefore);
        break;
    case Content::noScreenshots:
        if (!sameBody)
            showPlaceholder({QStringLiteral("viewfinder"),
                             //: Placeholder title of the Inbox detail while the Inbox is empty.
                             localized(QT_TRANSLATE_NOOP("Quillfern", "No Screenshots Yet")),
                             //: Placeholder description of the Inbox detail while the Inbox is empty: how to take a screenshot.
                             localized(QT_TRANSLATE_NOOP("Quillfern", "Take a screenshot with Shift-Command-3, 4, or 5. It will appear here."))},
                            placeholderBefore);
        break;
    }
}

} // namespace quillfern
