#include "inbox/InboxBanners.h"
#include "inbox/LiteralText.h"

#include "inbox/InboxBanner.h"
#include "inbox/InboxModelActions.h"
#include "model/AppModel.h"
#include "platform/DistinctFolderName.h"
#include "platform/Localization.h"
#include "services/AccessibilityAnnouncement.h"
#include "watcher/WatcherStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace quillfern {
namespace {

bool sameBanners(const std::vector<InboxBanners::Banner>& a, const std::vector<InboxBanners::Banner>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.kind == y.kind && x.message == y.message && x.actionTitle == y.actionTitle;
    });
}

// The folder as a file manager names it: its own name, or the path for the root.
QString folderDisplayName(const QUrl& folder, const std::optional<QUrl>& watchFolder)
{
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
    const QString name = QFileInfo(path).fileName();
    const std::optional<QString> watched =
        watchFolder && watchFolder->isLocalFile() ? std::optional(watchFolder->toLocalFile()) : std::nullopt;
    return literalText(distinctFolderName(path, name.isEmpty() ? path : name, watched, QDir::homePath()));
}

// "Use This Folder…", on the notices that name a folder to watch.
QString useThisFolderTitle()
{
    //: Button on the Inbox notices that name a folder screenshots are in (the one the system saves to, or one that holds the screenshots of the folder that can’t be found): opens the folder picker there.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Use This Folder…"));
}

} // namespace

QString InboxBanners::chooseFolderTitle()
{
    //: Button on Inbox notices and on the Inbox’s first-run screen that opens the folder picker.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Choose Screenshot Folder…"));
}

std::vector<InboxBanners::Banner> InboxBanners::banners(const Inputs& inputs)
{
    std::vector<Banner> result;
    if (!inputs.hasWatchFolder) {
        if (inputs.showsFolderBanner && !inputs.folderAwaited)
            result.push_back({Kind::folderNotChosen, QStringLiteral("folder.badge.questionmark"),
                              //: Inbox notice while no screenshot folder is chosen.
                              localized(QT_TRANSLATE_NOOP("Quillfern", "Choose the folder where macOS saves screenshots so Quillfern can find new ones.")),
                              chooseFolderTitle(), std::nullopt, false});
    } else if (!inputs.isWatching && inputs.offeredFolder && !inputs.folderDiskAway && !inputs.folderNotPermitted) {
        result.push_back({Kind::folderOffered, QStringLiteral("folder.badge.questionmark"),
                          //: Inbox notice when the screenshot folder isn’t at its place and a folder beside that place holds its screenshots (as when the folder was renamed). %@ is that folder’s name. The button opens the folder picker there; the close button hides the notice.
                          localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern can’t find the screenshot folder, but its screenshots are in %@. If that is the same folder renamed, choose it to keep finding new screenshots there."),
                                    {folderDisplayName(*inputs.offeredFolder, inputs.watchFolder)}),
                          useThisFolderTitle(), QuillfernHelp::Anchor::troubleshooting, true});
    } else if (!inputs.isWatching) {
        result.push_back({Kind::folderNotAccessible, QStringLiteral("exclamationmark.triangle"),
                          inputs.folderDiskAway        ? message(WatcherStatus::volumeNotConnected)
                          : inputs.folderNotPermitted ? message(WatcherStatus::notPermitted)
                                                      //: Inbox notice when the screenshot folder can’t be reached.
                                                      : localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern can’t access the screenshot folder. Choose it again to keep finding new screenshots.")),
                          chooseFolderTitle(), QuillfernHelp::Anchor::troubleshooting, false});
    } else if (inputs.showsLocationMismatch && inputs.differingFolder) {
        result.push_back({Kind::savesElsewhere, QStringLiteral("folder.badge.questionmark"),
                          //: Inbox notice when no screenshot has arrived and the system saves screenshots to another folder. %@ is that folder’s name.
                          localized(QT_TRANSLATE_NOOP("Quillfern", "No screenshots have arrived yet. macOS saves screenshots to %@, not the folder Quillfern watches."),
                                    {folderDisplayName(*inputs.differingFolder, inputs.watchFolder)}),
                          useThisFolderTitle(), QuillfernHelp::Anchor::troubleshooting, true});
    }
    if (inputs.issue) {
        const bool retries = inputs.issue->kind == BackgroundIssue::Kind::expiredScreenshotsNotTrashed;
        result.push_back({Kind::backgroundIssue, QStringLiteral("exclamationmark.triangle"), inputs.issue->message(),
                          retries ?
                                  //: Button on the Inbox notice about expired screenshots that couldn’t be moved to the Trash.
                                  localized(QT_TRANSLATE_NOOP("Quillfern", "Try Again"))
                                  //: Button that closes an Inbox notice about a problem.
                                  : localized(QT_TRANSLATE_NOOP("Quillfern", "Dismiss")),
                          std::nullopt, false});
    }
    return result;
}

InboxBanners::InboxBanners(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , lastIssue_(model.backgroundIssue())
{
    setObjectName(QStringLiteral("inboxBanners"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    connect(&model, &AppModel::backgroundIssueChanged, this, &InboxBanners::announceIssueChange);
    refresh();
}

void InboxBanners::setShowsFolderBanner(bool shows)
{
    showsFolderBanner_ = shows;
    refresh();
}

InboxBanners::Inputs InboxBanners::currentInputs() const
{
    Inputs inputs;
    inputs.showsFolderBanner = showsFolderBanner_;
    if (!model_)
        return inputs;
    inputs.hasWatchFolder = model_->watchFolderURL().has_value();
    inputs.folderAwaited = model_->awaitsStoredFolder();
    inputs.isWatching = model_->isWatching();
    inputs.folderDiskAway = model_->watcherStatus() == WatcherStatus::volumeNotConnected;
    inputs.folderNotPermitted = model_->watcherStatus() == WatcherStatus::notPermitted;
    inputs.watchFolder = model_->watchFolderURL();
    inputs.offeredFolder = model_->offeredWatchFolder();
    inputs.showsLocationMismatch = InboxModelActions::showsLocationMismatch(*model_);
    inputs.differingFolder = InboxModelActions::differingScreenshotFolder(*model_);
    inputs.issue = model_->backgroundIssue();
    return inputs;
}

std::function<void()> InboxBanners::actionFor(const Banner& banner, const Inputs& inputs)
{
    QPointer<AppModel> model = model_;
    switch (banner.kind) {
    case Kind::folderNotChosen:
    case Kind::folderNotAccessible:
        return [model] {
            if (model)
                InboxModelActions::chooseWatchFolder(*model, std::nullopt, AppModel::ErrorScope::inbox);
        };
    case Kind::folderOffered:
        return [model, start = inputs.offeredFolder] {
            if (model)
                InboxModelActions::chooseWatchFolder(*model, start, AppModel::ErrorScope::inbox);
        };
    case Kind::savesElsewhere:
        return [model, start = inputs.differingFolder] {
            if (model)
                InboxModelActions::chooseWatchFolder(*model, start, AppModel::ErrorScope::inbox);
        };
    case Kind::backgroundIssue:
        return [model] {
            if (model)
                model->dismissBackgroundIssue();
        };
    }
    return {};
}

void InboxBanners::refresh()
{
    const Inputs inputs = currentInputs();
    std::vector<Banner> next = banners(inputs);
    if (built_ && sameBanners(next, shown_))
        return;
    built_ = true;
    shown_ = std::move(next);
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Banner& banner : shown_) {
        stack_->addWidget(new InboxBanner(banner.systemImage, banner.message, banner.actionTitle, banner.helpAnchor,
                                          banner.hasCloseButton ? dismissalFor(banner) : nullptr,
                                          actionFor(banner, inputs), this));
    }
    setVisible(!shown_.empty());
}

std::function<void()> InboxBanners::dismissalFor(const Banner& banner)
{
    QPointer<AppModel> model = model_;
    if (banner.kind == Kind::folderOffered) {
        return [model] {
            if (model)
                model->declineWatchFolderOffer();
        };
    }
    return [model] {
        if (model)
            InboxModelActions::dismissLocationMismatch(*model);
    };
}

void InboxBanners::announceIssueChange()
{
    if (!model_)
        return;
    const std::optional<BackgroundIssue> issue = model_->backgroundIssue();
    if (issue && issue != lastIssue_)
        postAccessibilityAnnouncement(issue->message(), AnnouncementPriority::low);
    lastIssue_ = issue;
}

} // namespace quillfern
