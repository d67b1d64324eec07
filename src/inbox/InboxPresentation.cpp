/*
 * Holds the state one Inbox window presents besides its list, and turns requests into it. Each
 * setter stores its member through assignObserved with that member's change signal. The deletion
 * requests choose between a single confirmation, which copies one record, and a batch
 * confirmation, which carries ids and file names. openEditor protects the record in the model
 * before it publishes the editor request. showOriginal finds the record a crop came from, clears
 * any filter and selects that record in the model.
 */
#include "inbox/InboxPresentation.h"

#include "model/AppModel.h"
#include "platform/Observable.h"

#include <algorithm>

namespace quillfern {

QString baseName(const ScreenshotItem& item)
{
    // For a file named "a.b.png", this gives "a.b": only the last extension goes.
    return withoutLastExtension(item.url.fileName());
}

std::optional<ScreenshotItem> findRecord(const AppModel& model, const QUuid& id)
{
    const auto& items = model.items();
    // A linear scan that stops at the first matching id; the record is returned by value, so later
    // changes to the model's list do not reach it.
    const auto found = std::find_if(items.begin(), items.end(), [&](const ScreenshotItem& item) { return item.id == id; });
    if (found == items.end())
        return std::nullopt;
    return *found;
}

InboxPresentation::InboxPresentation(MainLoop& loop)
    : loop_(loop)
{
}

InboxPresentation::~InboxPresentation() = default;

// ---- Published properties -----------------------------------------------------------------------

void InboxPresentation::setRenameSession(std::optional<RenameSession> session)
{
    // Every setter below follows this pattern; only the stored member and the signal differ.
    assignObserved(this, renameSession_, std::move(session), &InboxPresentation::renameSessionChanged);
}

void InboxPresentation::setDeletionCandidate(std::optional<ScreenshotItem> item)
{
    assignObserved(this, deletionCandidate_, std::move(item), &InboxPresentation::deletionCandidateChanged);
}

void InboxPresentation::setBatchDeletion(std::optional<BatchDeletionRequest> request)
{
    assignObserved(this, batchDeletion_, std::move(request), &InboxPresentation::batchDeletionChanged);
}

void InboxPresentation::setEditor(std::optional<EditorRequest> request)
{
    assignObserved(this, editor_, std::move(request), &InboxPresentation::editorChanged);
}

void InboxPresentation::setRecognizedText(std::optional<RecognizedTextRequest> request)
{
    assignObserved(this, recognizedText_, std::move(request), &InboxPresentation::recognizedTextChanged);
}

void InboxPresentation::setExtractingTextIDs(QSet<QUuid> ids)
{
    assignObserved(this, extractingTextIDs_, std::move(ids), &InboxPresentation::extractingTextIDsChanged);
}

void InboxPresentation::setQuickLookURL(std::optional<QUrl> url)
{
    assignObserved(this, quickLookURL_, std::move(url), &InboxPresentation::quickLookURLChanged);
}

void InboxPresentation::setFilter(InboxFilter filter)
{
    assignObserved(this, filter_, std::move(filter), &InboxPresentation::filterChanged);
}

void InboxPresentation::setFindRequest(qint64 request)
{
    assignObserved(this, findRequest_, request, &InboxPresentation::findRequestChanged);
}

void InboxPresentation::setDeletionReason(DisposalReason reason)
{
    assignObserved(this, deletionReason_, reason, &InboxPresentation::deletionReasonChanged);
}

void InboxPresentation::setTextExtraction(std::optional<TextExtractionBatch> batch)
{
    assignObserved(this, textExtraction_, std::move(batch), &InboxPresentation::textExtractionChanged);
}

// ---- Deletion, sheets and the original of a crop -----------------------------------------------

void InboxPresentation::requestDeletion(const std::vector<ScreenshotItem>& items, DisposalReason reason)
{
    assertMainThread();
    if (items.empty())
        return;
    // The reason is stored before the request, so an observer of the candidate or batch signal
    // already reads the reason to word its confirmation by.
    setDeletionReason(reason);
    if (items.size() == 1) {
        setDeletionCandidate(items.front());
        return;
    }
    // A fresh id for each request: BatchDeletionRequest compares by id alone, so asking twice
    // about the same records still counts as a change.
    BatchDeletionRequest request{QUuid::createUuid(), {}, {}};
    request.ids.reserve(items.size());
    request.fileNames.reserve(qsizetype(items.size()));
    for (const ScreenshotItem& item : items) {
        request.ids.push_back(item.id);
        request.fileNames.append(item.url.fileName());
    }
    setBatchDeletion(std::move(request));
}

void InboxPresentation::requestDeletion(const AppModel& model, const QSet<QUuid>& ids, DisposalReason reason)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    BatchDeletionRequest request{QUuid::createUuid(), {}, {}};
    const ScreenshotItem* first = nullptr;
    // Walks the model's list rather than the set, so ids and file names come out in list order,
    // and ids no longer listed drop out.
    for (const ScreenshotItem& item : model.items()) {
        if (!ids.contains(item.id))
            continue;
        // Keeps the first match so a single request can copy it without a second search; with ids
        // {a, b} and only a listed, a becomes the deletion candidate.
        first = first ? first : &item;
        request.ids.push_back(item.id);
        request.fileNames.append(item.url.fileName());
    }
    // When none of the ids is listed any longer, nothing is asked and the stored reason stays as
    // it was.
    if (request.ids.empty())
        return;
    setDeletionReason(reason);
    if (request.ids.size() == 1)
        setDeletionCandidate(*first);
    else
        setBatchDeletion(std::move(request));
}

bool InboxPresentation::isPresentingModal() const
{
    // A rename session or Quick Look does not count as modal here.
    return deletionCandidate_ || batchDeletion_ || editor_ || recognizedText_;
}

void InboxPresentation::openEditor(const ScreenshotItem& item, bool detectWindow, AppModel& model)
{
    assertMainThread();
    // Protection comes first, so the record cannot be trashed once the window reacts to the editor
    // request.
    InboxModelActions::protectItem(model, item.id);
    setEditor(EditorRequest{QUuid::createUuid(), item, detectWindow});
}

std::optional<ScreenshotItem> InboxPresentation::originalItem(const ScreenshotItem& item, const AppModel& model)
{
    // A record without a source is not a crop; a crop whose source has left the Inbox gives
    // nothing through findRecord.
    if (!item.sourceItemID)
        return std::nullopt;
    return findRecord(model, *item.sourceItemID);
}

void InboxPresentation::showOriginal(const ScreenshotItem& item, AppModel& model)
{
    assertMainThread();
    const auto original = originalItem(item, model);
    if (!original)
        return;
    // Cleared only when something filters, which avoids a needless filter notification; otherwise
    // a search could hide the original once it is selected.
    if (!filter_.isEmpty())
        setFilter(InboxFilter{});
    model.setSelectedItemID(original->id);
}

} // namespace quillfern
