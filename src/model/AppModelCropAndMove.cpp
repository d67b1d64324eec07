// A crop saved as a new screenshot, Move and Rename, and what a dragged screenshot carries.

#include "model/AppModel.h"

#include "imaging/ImageOperations.h"
#include "imaging/MoveJournal.h"
#include "model/ErrorDescription.h"
#include "model/HeldFileStep.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SavePanel.h"
#include "records/FilenameRules.h"
#include "records/OperationError.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>

namespace quillfern {

namespace {

// Move and Rename found something else than the record's own file at its path.
struct MoveOfAnotherItemRefused {};

bool isMoveOfAnotherItemRefused(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MoveOfAnotherItemRefused&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

Task<void> AppModel::saveCropAsNew(const ScreenshotItem& source, QImage image, QRectF crop)
{
    assertMainThread();
    return savingCrop(QPointer<AppModel>(this), source, std::move(image), crop);
}

Task<void> AppModel::savingCrop(QPointer<AppModel> model, ScreenshotItem source, QImage image, QRectF crop)
{
    if (!model || !model->watchFolderURL_)
        throw OperationError::noScreenshotFolder;
    // In the source's turn: the crop takes the source's mode from where a rename asked before
    // left its file.
    const QUuid sourceID = source.id;
    Task<bool> turn = recordTurn(model, sourceID);
    const bool inTurn = co_await turn;
    if (!inTurn || !model)
        co_return;
    const auto turnOver = qScopeGuard([model, sourceID] {
        if (model)
            model->renameTurns_.done({sourceID});
    });
    if (!model->watchFolderURL_)
        throw OperationError::noScreenshotFolder;
    // The source as its turn finds it: a rename that landed meanwhile names the crop.
    if (const std::optional<std::size_t> at = model->indexOfItem(sourceID))
        source = model->items_[*at];
    //: Name of a new screenshot file made from a crop; %@ is the original screenshot's file name without its extension. Keep it short, without slashes or colons: it becomes a file name.
    const QString name = localized(QT_TRANSLATE_NOOP("Quillfern", "%@ Crop"),
                                   {source.displayName(ScreenshotNaming::original)});
    // The watched folder, whatever folder the source is in; only the folder of this URL counts.
    const QUrl beside =
        QUrl::fromLocalFile(pathInFolder(standardizedPath(*model->watchFolderURL_), QStringLiteral("source.png")));
    // A crop of a private screenshot stays private.
    const QUrl sourceURL = model->currentURL(source.id).value_or(source.url);
    auto job = [image = std::move(image), crop, beside, name, sourceURL, identityOf = model->dependencies_.fileIdentity,
                scope = model->dependencies_.securityScope](std::stop_token) {
        const QByteArray png = ImageOperations::encode(ImageOperations::crop(image, crop), QStringLiteral("image/png"));
        const QUrl url = ImageOperations::saveNewImage(png, beside, name, sourceURL);
        return std::pair(url, readSteppedFile(url, identityOf, scope.get()));
    };
    const std::pair<QUrl, SteppedFile> written = co_await inBackground(model->workOn(beside), job);
    if (!model)
        co_return;

    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = written.first;
    item.createdAt = model->dependencies_.now();
    item.state = ScreenshotItem::State::permanent;
    item.sourceItemID = source.id;
    item.fileIdentity = written.second.identity;
    model->insertItem(0, item);
    model->storeItemBookmark(0, written.second.bookmark, std::nullopt);
    model->openItemAccess(0, std::nullopt);
    model->saveNow();
    model->setSelectedItemID(item.id);
}

void AppModel::moveAndRename(QUuid id)
{
    assertMainThread();
    const std::optional<QUrl> current = currentURL(id);
    if (!dependencies_.savePanel || !current || refusesDecisionOnLeaving(id, ErrorScope::inbox))
        return;
    const QUrl url = *current;
    // Held while the panel is open and the move is made: the expiry and the Trash leave it alone.
    protectedItems_.insert(id);
    const QPointer<AppModel> self(this);

    const QFileInfo file(url.toLocalFile());
    SavePanel::Request request;
    //: Title of the save dialog of Move and Rename.
    request.title = localized(QT_TRANSLATE_NOOP("Quillfern", "Move and Rename Screenshot"));
    //: Default button of the save dialog of Move and Rename.
    request.prompt = localized(QT_TRANSLATE_NOOP("Quillfern", "Move"));
    //: Message of the save dialog of Move and Rename.
    request.message = localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot will be kept permanently at the location you choose."));
    if (!file.suffix().isEmpty())
        request.allowedContentTypes = {QMimeDatabase().mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension).name()};
    request.name = file.fileName();
    request.directory = QUrl::fromLocalFile(file.path());
    // The panel answers later; the screenshot stays held until then. A panel opened anew closes the
    // one still open, which answers none.
    const std::uint64_t panel = ++movePanel_.generation;
    movePanel_.item = id;
    dependencies_.savePanel->run(request, [self, id, original = file.filePath(), panel](std::optional<QUrl> destination) {
        if (self)
            self->moveChosen(id, original, destination, panel);
    });
}

void AppModel::moveChosen(QUuid id, const QString& original, const std::optional<QUrl>& destination, std::uint64_t panel)
{
    assertMainThread();
    const QFileInfo file(original);
    const QPointer<AppModel> self(this);
    const bool current = panel == movePanel_.generation;
    if (current)
        movePanel_.item.reset();
    // The record may have gone while the panel was open; it is found again by its id.
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!destination || !index) {
        // A panel replaced by one for the same screenshot leaves it held for the new one.
        if (current || movePanel_.item != id)
            releaseItem(id);
        // A place was chosen for a screenshot that left the Inbox meanwhile: nothing moved, and
        // the person is told why rather than left to wonder.
        if (destination) {
            reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move Screenshot")),
                                          //: Message when Move and Rename's screenshot left the Inbox while its dialog was open. %@ is the file name with its extension.
                                          localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is no longer in the Inbox, so it wasn’t moved. It may have been moved or deleted meanwhile."),
                                                    {file.fileName()})),
                        ErrorScope::inbox);
        }
        return;
    }
    // The file keeps its type under the new name: the folder's index knows it by its extension.
    const QUrl target = QUrl::fromLocalFile(QFileInfo(destination->toLocalFile()).dir().filePath(
        keepingExtension(QFileInfo(destination->toLocalFile()).fileName(), file.suffix())));
    spawn(*runtime_.loop, movingAndRenaming(self, items_[*index], target));
}

Task<void> AppModel::movingAndRenaming(QPointer<AppModel> model, ScreenshotItem record, QUrl destination)
{
    const QUuid id = record.id;
    std::exception_ptr failure;
    try {
        Task<void> move = movingScreenshot(model, std::move(record), destination);
        co_await move;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model)
        co_return;
    model->releaseItem(id);
    if (failure && isMoveOfAnotherItemRefused(failure)) {
        // The item with the record's name stays where it is; the record looks for its own file.
        if (const std::optional<ScreenshotItem> current = model->firstItem(id)) {
            model->reconcileItem(id);
            model->reportError(model->notOwnFileError(id, current->url.fileName(), RefusedStep::renameOrMove),
                               ErrorScope::inbox);
        }
        co_return;
    }
    if (failure) {
        //: Title of the error shown when Move and Rename couldn't move a screenshot.
        model->reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Move Screenshot")),
                                             moveErrorMessage(failure)),
                           ErrorScope::inbox);
    }
}

Task<void> AppModel::moveScreenshot(const ScreenshotItem& item, const QUrl& destination)
{
    assertMainThread();
    return movingScreenshot(QPointer<AppModel>(this), item, destination);
}

Task<void> AppModel::movingScreenshot(QPointer<AppModel> model, ScreenshotItem item, QUrl destination)
{
    if (!model)
        co_return;
    // In the record's turn: a rename asked before (its file on a server that stopped answering)
    // lands first, and the file is moved from where it left it.
    const QUuid id = item.id;
    Task<bool> turn = recordTurn(model, id);
    const bool inTurn = co_await turn;
    if (!inTurn || !model)
        co_return;
    const auto turnOver = qScopeGuard([model, id] {
        if (model)
            model->renameTurns_.done({id});
    });
    const std::optional<std::size_t> index = model->indexOfItem(id);
    if (!index)
        co_return;
    // The record as the move starts: the one whose file is moved.
    const ScreenshotItem record = model->items_[*index];
    // Beside the record file until it holds the new place: a kill after the original went and
    // before that save lets the next start have the record follow the copy, wherever it was.
    const QString journals = model->moveJournalFolder();
    const QString journal = record.url.isLocalFile() && !journals.isEmpty() ? moveJournalPath(journals, record.id) : QString();
    // A move to another file system is a copy of every byte: on a worker, from values only,
    // while the record is held. It throws, and nothing changes: the file is where it was.
    auto job = [from = record.url, recorded = record.fileIdentity, destination, journal, services = model->disposalServices(),
                identityOf = model->dependencies_.fileIdentity, scope = model->dependencies_.securityScope](std::stop_token) {
        // Only the record's own file goes; a missing one is left to the move, which says so.
        const std::optional<FileDisposal::Outcome> refused =
            FileDisposal::refusal(FileDisposal::Request{from, recorded, false, std::nullopt}, services);
        if (refused && refused->result != FileDisposal::Result::missing)
            throw MoveOfAnotherItemRefused{};
        if (!journal.isEmpty())
            writeMoveJournal(journal, from.toLocalFile(), destination.toLocalFile());
        try {
            services.files->moveItem(from, destination);
        } catch (...) {
            // The original is still where it was, and no part of a copy stands at the destination.
            if (!journal.isEmpty())
                removeMoveJournal(journal);
            throw;
        }
        // The copy is a new file with a new identity, by which the record must be found from now
        // on; its bookmark is made here too, beside the file, not on the window's thread.
        return readSteppedFile(destination, identityOf, scope.get());
    };
    Task<SteppedFile> step = heldFileStep(model, record.id, record.url, job);
    const SteppedFile moved = co_await step;
    if (!model)
        co_return;
    model->adoptMovedFile(record, destination, moved.identity, moved.bookmark, journal);
}

QString AppModel::moveJournalFolder() const
{
    return dependencies_.recordStore ? QFileInfo(dependencies_.recordStore->filePath()).absolutePath() : QString();
}

void AppModel::adoptMovedFile(const ScreenshotItem& record, const QUrl& destination,
                              const std::optional<FileIdentity>& identity, std::optional<QByteArray> bookmark,
                              const QString& journal)
{
    assertMainThread();
    std::optional<std::size_t> index = indexOfItem(record.id);
    // Renamed, moved or forgotten meanwhile: the record no longer names the file that was moved,
    // and the next look at the disk finds what it follows now; the journal has nothing to tell.
    if (!index || items_[*index].url != record.url || items_[*index].fileIdentity != record.fileIdentity) {
        dropJournalNow(journal, &removeMoveJournal);
        return;
    }
    ScreenshotItem moved = items_[*index];
    const std::optional<QByteArray> previousBookmark = moved.fileBookmark;
    moved.url = destination;
    if (identity)
        moved.fileIdentity = identity;
    setItem(*index, std::move(moved));
    const bool bookmarkMade = bookmark.has_value();
    storeItemBookmark(*index, std::move(bookmark), previousBookmark);
    openItemAccess(*index, std::nullopt);
    if (unavailableItemIDs_.contains(record.id)) {
        QSet<QUuid> unavailable = unavailableItemIDs_;
        unavailable.remove(record.id);
        setUnavailableItemIDs(std::move(unavailable));
    }
    updateCloudState(record.id, destination);

    index = indexOfItem(record.id);
    if (index) {
        makePermanent(*index);
        const QPointer<AppModel> self(this);
        resolvePrompts({record.id});
        if (!self)
            return;
        dropJournalOnceSaved(journal, &removeMoveJournal);
        saveNow();
    }
    if (!bookmarkMade) {
        //: Title of the Inbox error when a screenshot was moved but no lasting reference to its new place could be kept.
        reportError(ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Access Not Saved")),
                                      //: Message of the Inbox error when a screenshot was moved but no lasting reference to its new place could be kept.
                                      localized(QT_TRANSLATE_NOOP("Quillfern", "The screenshot was moved and kept, but access couldn’t be saved for the next launch. If it shows as unavailable later, move it again with Move and Rename."))),
                    ErrorScope::inbox);
    }
}

QString AppModel::moveErrorMessage(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const OperationError& operation) {
        return errorDescription(operation);
    } catch (...) {
    }
    //: Message when Move and Rename couldn't move a screenshot. %@ is the reason, a full sentence.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%@ The screenshot wasn’t moved. Choose a different folder or name, then try again."),
                     {localizedDescription(error)});
}

std::optional<ScreenshotFileTransfer> AppModel::fileTransfer(const QUuid& id) const
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index || unavailableItemIDs_.contains(id))
        return std::nullopt;
    return ScreenshotFileTransfer{items_[*index].url};
}

} // namespace quillfern
