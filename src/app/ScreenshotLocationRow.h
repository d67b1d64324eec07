#pragma once

#include "model/ScreenshotFolderMatch.h"
#include "model/ScreenshotLocationChange.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfern {

class MainLoop;

// The row of Settings > Screenshots that tells how the watched folder relates to the folder the
// screenshot tool saves to, first rule that holds:
// 1. a change Quillfern made is recorded: ScreenshotLocationChanged for its folder;
// 2. the folders differ: ScreenshotLocationMismatch for the tool's folder, with the watched folder
//    (and so "Save Screenshots Here…") only where the tool's folder can be changed;
// 3. they match: "Matches where macOS saves screenshots";
// 4. not known: nothing, and the row is hidden.
// A notice given new folders keeps its loaded names. Main thread.
class ScreenshotLocationRow final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ScreenshotFolderMatch match;
        std::optional<QUrl> watchFolder;
        bool canPointMacOSHere = false;
        std::optional<ScreenshotLocationChange> recentChange;
        // The tool has a folder setting of its own, which the mismatch notice's hint points to.
        bool toolHasLocationSetting = true;
    };

    struct Actions {
        std::function<void(const QUrl&)> useMacOSFolder;
        std::function<void()> saveScreenshotsHere;
        std::function<void()> undoChange;
        std::function<void()> dismissChange;
    };

    struct Content {
        enum class Kind { changed, mismatch, matches, nothing };
        Kind kind = Kind::nothing;
        // The changed-to folder, or the screenshot tool's folder.
        QUrl folder;
        // The mismatch notice's watched folder.
        std::optional<QUrl> watchFolder;
        // The mismatch notice's hint to change the tool's own setting.
        bool showsHint = true;
        // The watched folder, which the notice's folder names are told apart from.
        std::optional<QUrl> watchedForNames;

        static Content of(const Inputs& inputs);
        friend bool operator==(const Content&, const Content&) = default;
    };

    ScreenshotLocationRow(MainLoop& loop, Actions actions, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Content& content() const { return content_; }
    // The notice or line shown; none while the row shows nothing.
    QWidget* shown() const { return shown_; }

private:
    QWidget* build();

    MainLoop& loop_;
    Actions actions_;
    Content content_;
    QWidget* shown_ = nullptr;
};

} // namespace quillfern
