#pragma once

#include "model/BackgroundIssue.h"
#include "platform/QuillfernHelp.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quillfern {

class AppModel;

// The notices across the top of the Inbox's detail pane: at most a folder notice (not chosen, not
// reachable, a folder offered in its place, or screenshots saved elsewhere) above a notice for the
// model's background issue.
// Recomputed from the model whenever it changes, so a notice goes as soon as its condition ends.
// A new background issue is also spoken, at low priority; one already set when the Inbox opens is
// not. Main thread.
class InboxBanners final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { folderNotChosen, folderNotAccessible, folderOffered, savesElsewhere, backgroundIssue };

    // What the notices are decided from.
    struct Inputs {
        bool hasWatchFolder = false;
        // The folder of an earlier run is still being looked up: none chosen is not known yet.
        bool folderAwaited = false;
        bool isWatching = false;
        // The watched folder's disk is not connected: plugging it in, not choosing again, helps.
        bool folderDiskAway = false;
        // The watched folder shuts the program out: giving the permission back, not choosing again, helps.
        bool folderNotPermitted = false;
        // The watched folder, which the tool's folder is named apart from when both share a name.
        std::optional<QUrl> watchFolder;
        // A folder beside the one that cannot be found that holds its screenshots: offered, for the
        // person to choose or not.
        std::optional<QUrl> offeredFolder;
        bool showsLocationMismatch = false;
        // Where the desktop's screenshot tool saves, when that differs from the watched folder.
        std::optional<QUrl> differingFolder;
        // The folder-not-chosen notice may show (one screenshot is selected and shown).
        bool showsFolderBanner = false;
        std::optional<BackgroundIssue> issue;
    };

    // What one notice shows.
    struct Banner {
        Kind kind;
        QString systemImage;
        QString message;
        QString actionTitle;
        std::optional<QuillfernHelp::Anchor> helpAnchor;
        bool hasCloseButton = false;
    };

    // "Choose Screenshot Folder…", also the first-run screen's button.
    static QString chooseFolderTitle();

    // The notices in order from the top.
    static std::vector<Banner> banners(const Inputs& inputs);

    explicit InboxBanners(AppModel& model, QWidget* parent = nullptr);

    void setShowsFolderBanner(bool shows);
    // Rebuilds the notices from the model when they changed.
    void refresh();
    const std::vector<Banner>& shown() const { return shown_; }

private:
    Inputs currentInputs() const;
    void announceIssueChange();
    std::function<void()> actionFor(const Banner& banner, const Inputs& inputs);
    std::function<void()> dismissalFor(const Banner& banner);

    QPointer<AppModel> model_;
    bool showsFolderBanner_ = false;
    std::vector<Banner> shown_;
    bool built_ = false;
    std::optional<BackgroundIssue> lastIssue_;
    QVBoxLayout* stack_ = nullptr;
};

} // namespace quillfern
