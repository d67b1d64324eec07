// Where the desktop's screenshot tool saves screenshots, against the watched folder: the match,
// the Inbox's warning, pointing the tool at the watched folder and undoing that, and the
// periodic look at the tool's setting.

#include "model/AppModel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "services/ScreenshotLocationProviding.h"

namespace quillfern {

namespace {

//: Title of the Settings error when changing where screenshots are saved fails.
const char* const kChangeFailedTitle = QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Change Where macOS Saves Screenshots");

} // namespace

AppModel::ScreenshotFolderMatch AppModel::screenshotFolderMatch() const
{
    assertMainThread();
    if (!watchFolderURL_ || !macOSScreenshotFolder_)
        return ScreenshotFolderMatch::unknown();
    // Letter case counts: "Shots" and "shots" are two folders here.
    // Both paths with their links resolved on a worker, when they were looked at.
    const QString tool = macOSScreenshotFolderPath_.isEmpty() ? standardizedPath(*macOSScreenshotFolder_)
                                                              : macOSScreenshotFolderPath_;
    if (watchFolderPaths_ && tool == watchFolderPaths_->canonical)
        return ScreenshotFolderMatch::matches();
    return ScreenshotFolderMatch::differs(*macOSScreenshotFolder_);
}

bool AppModel::showsLocationMismatch() const
{
    assertMainThread();
    const ScreenshotFolderMatch match = screenshotFolderMatch();
    if (match.kind != ScreenshotFolderMatch::Kind::differs || watchFolderHasReceivedScreenshot_)
        return false;
    return dismissedLocationMismatchPath_ != standardizedPath(*match.url);
}

void AppModel::dismissLocationMismatch()
{
    assertMainThread();
    const ScreenshotFolderMatch match = screenshotFolderMatch();
    if (match.kind != ScreenshotFolderMatch::Kind::differs)
        return;
    const QString path = standardizedPath(*match.url);
    setDismissedLocationMismatchPath(path);
    writePreference("quillfern.dismissed-location-mismatch", path);
}

bool AppModel::canPointMacOSAtWatchFolder() const
{
    assertMainThread();
    return screenshotFolderMatch().kind == ScreenshotFolderMatch::Kind::differs && watchFolderURL_
        && dependencies_.screenshotLocation->canChangeLocation();
}

bool AppModel::screenshotToolHasLocationSetting() const
{
    assertMainThread();
    return dependencies_.screenshotLocation->hasLocationSetting();
}

void AppModel::pointMacOSAtWatchFolder()
{
    assertMainThread();
    if (!watchFolderURL_)
        return;
    const QUrl folder = *watchFolderURL_;
    ScreenshotLocationProviding& location = *dependencies_.screenshotLocation;
    const auto fail = [this](const QString& title, const QString& message) {
        reportError(ScopedError::make(title, message), ErrorScope::settings);
    };
    if (!location.canChangeLocation()) {
        //: Title of the Settings error when the program may not change where screenshots are saved.
        fail(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern Can’t Change This Setting")),
             //: Message of that error.
             localized(QT_TRANSLATE_NOOP("Quillfern", "This copy of Quillfern isn’t allowed to change where macOS "
                                                      "saves screenshots. Change it in Screenshot (⇧⌘5) › Options instead.")));
        return;
    }
    // Looked at on a worker: a folder on a server that stopped answering is away.
    const std::optional<FolderIdentity> expected = watchFolderIdentity_;
    const QPointer<AppModel> self(this);
    askFolderLook([probes = folderLookProbes(), folder, expected] { return lookAtFolderFor(probes, folder, expected); },
                  silentFolderAnswer(folder, expected),
                  [self, folder](const FolderAnswer& answer) {
                      // Another folder chosen meanwhile is not the one asked about.
                      if (self && self->watchFolderURL_ == folder)
                          self->pointScreenshotToolAt(folder, answer.problem.has_value());
                  },
                  {});
}

void AppModel::pointScreenshotToolAt(const QUrl& folder, bool away)
{
    assertMainThread();
    ScreenshotLocationProviding& location = *dependencies_.screenshotLocation;
    const auto fail = [this](const QString& title, const QString& message) {
        reportError(ScopedError::make(title, message), ErrorScope::settings);
    };
    if (away) {
        fail(localized(kChangeFailedTitle),
             //: Message of the Settings error when the watched folder can't be reached; %@ is the folder's name.
             localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” isn’t available right now. Connect the disk it’s on, or "
                                                      "choose another folder, then try again."),
                       {folderName(folder)}));
        return;
    }
    const std::optional<QString> previous = location.rawLocation();
    // A failed write leaves the setting as it was: the provider puts the old value back.
    if (!location.setLocation(standardizedPath(folder))) {
        fail(localized(kChangeFailedTitle),
             //: Message of the Settings error when the new location could not be written.
             localized(QT_TRANSLATE_NOOP("Quillfern", "macOS refused the change, and the setting is unchanged. Change "
                                                      "it in Screenshot (⇧⌘5) › Options instead.")));
        return;
    }
    // Read back rather than trusted: the tool may take its folder from somewhere else.
    const QPointer<AppModel> self(this);
    refreshMacOSScreenshotFolderThen([self, folder, previous] {
        if (!self)
            return;
        if (self->screenshotFolderMatch() == ScreenshotFolderMatch::matches()) {
            self->setLastScreenshotLocationChange(ScreenshotLocationChange{folder, previous});
            return;
        }
        self->reportError(
            ScopedError::make(
                localized(kChangeFailedTitle),
                //: Message of the Settings error when the location was written but screenshots still go elsewhere; %@ is the folder's name.
                localized(QT_TRANSLATE_NOOP("Quillfern", "macOS still doesn’t save screenshots to “%@”. Change it in "
                                                         "Screenshot (⇧⌘5) › Options instead."),
                          {folderName(folder)})),
            ErrorScope::settings);
    });
}

void AppModel::undoScreenshotLocationChange()
{
    assertMainThread();
    if (!lastScreenshotLocationChange_)
        return;
    // None removes the setting, and the tool falls back to its own default.
    if (dependencies_.screenshotLocation->setLocation(lastScreenshotLocationChange_->previousRawValue)) {
        setLastScreenshotLocationChange(std::nullopt);
        refreshMacOSScreenshotFolder();
        return;
    }
    // The change stays recorded, so the person can try again.
    //: Title of the Settings error when undoing the change of where screenshots are saved fails.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Undo the Change"));
    //: Message of that error.
    const QString message = localized(QT_TRANSLATE_NOOP(
        "Quillfern", "macOS still saves screenshots to the folder Quillfern chose. Change it back in Screenshot (⇧⌘5) › Options."));
    reportError(ScopedError::make(title, message), ErrorScope::settings);
}

Task<void> AppModel::runLocationCheck(QPointer<AppModel> model, Duration interval)
{
    const std::stop_token stop = co_await currentStopToken();
    while (!stop.stop_requested()) {
        // Awaited on its own: g++ 12 mishandles a co_await inside a condition.
        const bool slept = co_await sleepFor(interval);
        if (!slept || !model || stop.stop_requested())
            co_return;
        if (!model->watchFolderURL_) {
            // Nothing to compare with: the check ends, and choosing a folder starts a new one.
            model->locationCheckTask_.reset();
            co_return;
        }
        model->refreshMacOSScreenshotFolder();
    }
}

} // namespace quillfern
