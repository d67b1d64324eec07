// Errors shown to a window, and the watched folder: where the picker opens, choosing a folder,
// switching to it, and following it when its bookmark leads elsewhere.

#include "model/AppModel.h"

#include "platform/FolderPicker.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/UserDatabase.h"
#include "services/AccessibilityAnnouncement.h"
#include "services/ScreenshotLocationProviding.h"
#include "services/SecurityScopeAccess.h"
#include "watcher/ScreenshotMonitoring.h"
#include "watcher/WatchFolderStore.h"
#include "watcher/WatchedFolder.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

namespace quillfern {

namespace {

// The folder itself when it exists, else the nearest folder above it that does; none for "/" alone.
// Looks at the disk: on a worker.
std::optional<QUrl> nearestExistingFolder(const QUrl& folder)
{
    QString path = standardizedPath(folder);
    while (!path.isEmpty() && path != QLatin1String("/")) {
        if (QFileInfo(path).isDir())
            return path == standardizedPath(folder) ? folder : QUrl::fromLocalFile(path);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash <= 0 ? QString() : path.left(slash);
    }
    return std::nullopt;
}

} // namespace

void AppModel::reportError(const ScopedError& error, ErrorScope scope)
{
    assertMainThread();
    switch (scope) {
    case ErrorScope::inbox:
        setInboxError(error);
        return;
    case ErrorScope::settings:
        setSettingsError(error);
        return;
    case ErrorScope::prompt:
        setPromptError(error);
        //: Spoken when the screenshot popup shows an error: first the title without a final period, then the full-sentence message.
        postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "%@. %@"), {error.title, error.message}),
                                      AnnouncementPriority::high);
        return;
    }
}

AppModel::PanelStartAnswer AppModel::lookForPanelStart(const std::shared_ptr<ScreenshotLocationProviding>& location,
                                                       const std::optional<QUrl>& change,
                                                       const std::optional<QUrl>& preferred,
                                                       const std::optional<QUrl>& watched, bool away)
{
    PanelStartAnswer answer;
    answer.location = lookAtLocation(location, change);
    const std::optional<QUrl>& savedTo = answer.location.current;
    std::optional<QUrl> directory = preferred ? preferred : watched;
    // An away folder's path holds at best an empty mount point or a folder made after it moved;
    // a Return there would choose that. The picker opens at the nearest folder above it instead.
    if (directory && watched && away && standardizedPath(*directory) == standardizedPath(*watched))
        directory = nearestExistingFolder(watched->adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
    // The tool's folder, when it does not exist yet (a tool that has saved nothing): the picker opens
    // at the nearest folder above it, and does not claim that is where screenshots go.
    if (!directory && savedTo)
        directory = nearestExistingFolder(*savedTo);
    if (!directory) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
            directory = QUrl::fromLocalFile(pictures);
        // The person's real home from the user database: $HOME may point anywhere.
        else if (const std::optional<QString> home = homeFolderOfCurrentUser())
            directory = QUrl::fromLocalFile(*home);
    }
    answer.isMacOSScreenshotFolder = directory && savedTo && isSameFolder(*directory, *savedTo);
    answer.directory = std::move(directory);
    return answer;
}

AppModel::FolderPanelStart AppModel::panelStartAt(std::optional<QUrl> directory, bool isMacOSScreenshotFolder)
{
    FolderPanelStart start;
    start.directory = std::move(directory);
    start.isMacOSScreenshotFolder = isMacOSScreenshotFolder;
    start.message = isMacOSScreenshotFolder
        //: Message of the folder picker when it opens at the folder where screenshots are saved.
        ? localized(QT_TRANSLATE_NOOP("Quillfern", "macOS saves screenshots here. Choose it to let Quillfern watch it."))
        //: Message of the folder picker in every other case.
        : localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern will watch this folder for new screenshots."));
    return start;
}

void AppModel::folderPanelStart(const std::optional<QUrl>& preferred, std::function<void(const FolderPanelStart&)> then)
{
    assertMainThread();
    std::optional<QUrl> change;
    if (lastScreenshotLocationChange_)
        change = lastScreenshotLocationChange_->folder;
    const bool away = watchFolderURL_ && isUnreachable(watcherStatus_);
    const QPointer<AppModel> self(this);
    // Whichever comes first, the answer or the limit, places the picker; an answer after the limit
    // still brings the screenshot tool's location up to date.
    auto placed = std::make_shared<bool>(false);
    panelStartLook_->ask(
        [location = dependencies_.screenshotLocation, change, preferred, watched = watchFolderURL_, away] {
            return lookForPanelStart(location, change, preferred, watched, away);
        },
        [self, placed, then](PanelStartAnswer answer) {
            if (!self)
                return;
            self->applyLocationAnswer(answer.location);
            if (!self || *placed)
                return;
            *placed = true;
            then(panelStartAt(std::move(answer.directory), answer.isMacOSScreenshotFolder));
        },
        [self, placed, then] {
            if (!self || *placed)
                return;
            *placed = true;
            // Nothing on the disk answered in time: the home folder, from the user database.
            std::optional<QUrl> home;
            if (const std::optional<QString> path = homeFolderOfCurrentUser())
                home = QUrl::fromLocalFile(*path);
            then(panelStartAt(std::move(home), false));
        });
}

void AppModel::chooseWatchFolder(const std::optional<QUrl>& preferred, ErrorScope scope, std::function<void()> closed)
{
    assertMainThread();
    // Banners, menus and Settings stay usable while the start is looked for and while the picker
    // is open. A choice while the picker is open asks anew: the picker closes the open one, which
    // answers none.
    if (!dependencies_.folderPicker || folderChoiceStep_ != FolderChoiceStep::idle)
        return;
    folderChoiceStep_ = FolderChoiceStep::lookingForStart;
    const QPointer<AppModel> self(this);
    folderPanelStart(preferred, [self, scope, closed = std::move(closed)](const FolderPanelStart& start) mutable {
        if (self)
            self->runFolderPicker(start, scope, std::move(closed));
    });
}

void AppModel::runFolderPicker(const FolderPanelStart& start, ErrorScope scope, std::function<void()> closed)
{
    assertMainThread();
    folderChoiceStep_ = FolderChoiceStep::idle;
    // Held here: whatever happens while it is open, the picker outlives its own call.
    const std::shared_ptr<FolderPicker> picker = dependencies_.folderPicker;
    if (!picker)
        return;
    FolderPicker::Request request;
    //: Title of the folder picker that chooses the watched folder.
    request.title = localized(QT_TRANSLATE_NOOP("Quillfern", "Choose Screenshot Folder"));
    request.message = start.message;
    //: Default button of the folder picker that chooses the watched folder.
    request.acceptLabel = localized(QT_TRANSLATE_NOOP("Quillfern", "Choose"));
    request.directory = start.directory;

    const QPointer<AppModel> self(this);
    folderChoiceStep_ = FolderChoiceStep::askingPicker;
    picker->chooseFolder(request, [self, scope, closed = std::move(closed)](std::optional<QUrl> chosen) {
        if (!self)
            return;
        // A picker that answers before its call returns is over: the one told may choose again.
        if (self->folderChoiceStep_ == FolderChoiceStep::askingPicker)
            self->folderChoiceStep_ = FolderChoiceStep::idle;
        // The model's state is read only now: anything may have changed while the picker was open.
        if (chosen)
            self->useWatchFolder(*chosen, scope, std::move(closed));
        else if (closed)
            closed();
    });
    // The model may have gone while the picker was asked.
    if (self && folderChoiceStep_ == FolderChoiceStep::askingPicker)
        folderChoiceStep_ = FolderChoiceStep::idle;
}

void AppModel::useWatchFolder(const QUrl& folder, ErrorScope scope, std::function<void()> then)
{
    assertMainThread();
    // The place of a folder whose disk is away holds at best the empty folder the disk is mounted
    // on: the person learns that this, not the disk's folder, is what is watched now.
    const bool choseTheDisksPlace = watcherStatus_ == WatcherStatus::volumeNotConnected && watchFolderURL_
                                    && standardizedPath(folder) == standardizedPath(*watchFolderURL_);
    // The folder's reference is made on a worker: a folder on a server that stopped answering holds
    // that worker, never the window. One that does not answer in time could not be stored, and its
    // answer, should it come later, changes nothing. A folder chosen since replaces this one.
    folderChoiceLook_->newRound();
    // In the line of the chosen folder's volume: a share that stopped answering holds its own
    // line's workers, never the look at a healthy folder chosen meanwhile.
    folderChoiceLook_->lookOn(folderLooksOn(folder));
    auto settled = std::make_shared<bool>(false);
    const QPointer<AppModel> self(this);
    folderChoiceLook_->ask(
        [store = dependencies_.watchFolderStore, folder] {
            FolderReference made;
            try {
                made.reference = store->makeReference(folder);
                made.made = true;
            } catch (...) {
                // Reported below.
            }
            return made;
        },
        [self, settled, folder, scope, choseTheDisksPlace, then](const FolderReference& made) {
            if (!self || *settled)
                return;
            *settled = true;
            if (!made.made) {
                self->reportFolderNotUsed(folder, scope);
                if (then)
                    then();
                return;
            }
            self->dependencies_.watchFolderStore->keepReference(made.reference);
            self->switchToWatchFolder(folder, scope, choseTheDisksPlace, then);
        },
        [self, settled, folder, scope, then] {
            if (!self || *settled)
                return;
            *settled = true;
            self->reportFolderNotUsed(folder, scope);
            if (then)
                then();
        });
}

void AppModel::reportFolderNotUsed(const QUrl& folder, ErrorScope scope)
{
    reportError(ScopedError::make(
                    //: Title of the error shown when the chosen folder's access can't be stored.
                    localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Use Folder")),
                    //: Message of that error; %@ is the chosen folder's name.
                    localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t save access to “%@”. It is still "
                                                             "watching the previous folder. Choose the folder again."),
                              {folderName(folder)})),
                scope);
}

void AppModel::switchToWatchFolder(const QUrl& folder, ErrorScope scope, bool choseTheDisksPlace, std::function<void()> then)
{
    assertMainThread();
    // While the old folder's access still covers their files, the records without a bookmark get one.
    for (std::size_t position = 0; position < items_.size(); ++position) {
        if (!items_[position].fileBookmark)
            refreshItemBookmark(position, std::nullopt);
    }
    // A folder chosen now: looks at one chosen before, or at the stored one, are of no use.
    if (startCompleted_) {
        folderLook_->newRound();
        folderLook_->lookOn(folderLooksOn(folder));
    }
    const std::optional<FolderIdentity> expected = dependencies_.watchFolderStore->folderIdentity();
    // The folder offered for the one that cannot be found, chosen: the person says it is that
    // folder renamed, and its records follow it.
    std::optional<QString> renamedFrom;
    if (offeredWatchFolder_ && watchFolderURL_ && standardizedPath(*offeredWatchFolder_) == standardizedPath(folder)) {
        renamedFrom = standardizedPath(*watchFolderURL_);
        if (!renamedFrom->endsWith(QLatin1Char('/')))
            *renamedFrom += QLatin1Char('/');
    }
    declinedWatchFolderOffer_.reset();
    setOfferedWatchFolder(std::nullopt);
    const QPointer<AppModel> self(this);
    askFolderLook([probes = folderLookProbes(), folder, expected] { return lookAtFolderFor(probes, folder, expected); },
                  silentFolderAnswer(folder, expected),
                  [self, folder, scope, choseTheDisksPlace, renamedFrom, then](const FolderAnswer& answer) {
                      // Whatever becomes of the look, the one who chose hears that it is over.
                      const auto over = qScopeGuard([&] {
                          if (self && then)
                              then();
                      });
                      if (!self || !self->reopenWatchFolder(answer, renamedFrom))
                          return;
                      self->setWatchFolderHasReceivedScreenshot(false);
                      self->refreshMacOSScreenshotFolder();
                      self->updateLocationCheck();
                      // Every record, with no flags: merged into a queued run when one is running.
                      self->requestReconcile(ReconcileRequest{});
                      self->saveNow();
                      if (choseTheDisksPlace)
                          self->reportError(
                              ScopedError::make(
                                  //: Title of the notice shown when the person chose the place of a folder whose disk isn’t connected.
                                  localized(QT_TRANSLATE_NOOP("Quillfern", "The Disk Isn’t Connected")),
                                  //: Message of that notice; %@ is the chosen folder’s name. What is watched now is the folder found at that place on this computer (an empty folder the disk is mounted on), not the folder on the disk.
                                  localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern now watches the folder “%@” that is on this "
                                                                           "computer while the disk is away, not the folder on the "
                                                                           "disk. To watch the disk, connect it and choose its "
                                                                           "folder again."),
                                            {folderName(folder)})),
                              scope);
                  },
                  [self](const FolderAnswer& answer) { callIfAlive(self, &AppModel::refineWatchFolder, answer, true); });
}

void AppModel::retryWatchFolder()
{
    assertMainThread();
    if (!didStart_ || !watchFolderURL_)
        return;
    // The stored reference is resolved on a worker; a look that does not answer changes nothing,
    // and its answer, whenever it comes, is followed as usual.
    const QPointer<AppModel> self(this);
    askFolderLook(storedFolderLook(watchFolderIdentity_), std::nullopt,
                  [self](const FolderAnswer& answer) { callIfAlive(self, &AppModel::followFolderAnswer, answer, false); },
                  {});
}

bool AppModel::reopenWatchFolder(const FolderAnswer& answer, const std::optional<QString>& oldPrefix)
{
    const std::optional<QUrl> previousAccess = folderAccessURL_;
    folderAccessURL_.reset();
    openWatchFolderWith(answer);
    if (!answer.folder)
        return true;
    const QUrl folder = *answer.folder;

    if (oldPrefix)
        moveRecordsInFolder(*oldPrefix, folder);

    for (std::size_t position = 0; position < items_.size(); ++position)
        openItemAccess(position, std::nullopt);
    // Released only now: records left in the old folder hold their own access by this point.
    if (previousAccess)
        dependencies_.securityScope->stopAccessing(*previousAccess);

    const QPointer<AppModel> self(this);
    // The watcher reports from inside this call.
    dependencies_.monitor->setDirectory(folder);
    return !self.isNull();
}

void AppModel::moveRecordsInFolder(const QString& oldPrefix, const QUrl& newFolder)
{
    // "old/" matches "old/a.png" and "old/sub/b.png", never "old-other/c.png".
    const QString newPath = standardizedPath(newFolder);
    for (std::size_t position = 0; position < items_.size(); ++position) {
        const QString path = standardizedPath(items_[position].url);
        if (!path.startsWith(oldPrefix))
            continue;
        ScreenshotItem item = items_[position];
        item.url = QUrl::fromLocalFile(pathInFolder(newPath, path.mid(oldPrefix.size())));
        setItem(position, std::move(item));
    }
}

} // namespace quillfern
