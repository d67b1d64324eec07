#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quillfern {

class FolderLineLabel;
class HelpLink;
class MainLoop;
class SaveScreenshotsHereButton;
class UseMacOSFolderButton;

// The notice shown while the screenshot tool saves to another folder than the watched one:
// - the tool's folder, with "Use This Folder…";
// - when the host may point the tool at the watched folder: that folder, with "Save Screenshots
//   Here…";
// - a hint to change it in the tool's own settings, with a help button.
// It reads no model: the folders and actions come from the host. Main thread.
class ScreenshotLocationMismatch final : public QWidget {
    Q_OBJECT
public:
    ScreenshotLocationMismatch(MainLoop& loop, const QUrl& folder, const std::optional<QUrl>& watchFolder,
                               std::function<void()> useFolder, std::function<void()> saveScreenshotsHere,
                               QWidget* parent = nullptr);

    // A folder given again keeps its loaded name and icon.
    void setFolders(const QUrl& folder, const std::optional<QUrl>& watchFolder);
    QUrl folder() const;
    std::optional<QUrl> watchFolder() const;
    // The hint to change the tool's own setting, hidden where the tool has none (GNOME's folder
    // is fixed); the help button stays.
    void setHintShown(bool shown);
    // The watched folder, for naming: two folders of one name are named by their paths.
    void setWatchedFolderForNames(const std::optional<QUrl>& watched);

    FolderLineLabel* folderLine() const { return folderLine_; }
    UseMacOSFolderButton* useFolderButton() const { return useFolderButton_; }
    // None without a watched folder.
    FolderLineLabel* watchFolderLine() const { return watchFolderLine_; }
    SaveScreenshotsHereButton* saveScreenshotsHereButton() const { return saveButton_; }
    QLabel* hint() const { return hint_; }
    HelpLink* helpLink() const { return helpLink_; }

private:
    void setWatchFolder(const std::optional<QUrl>& watchFolder);

    MainLoop& loop_;
    std::function<void()> saveScreenshotsHere_;
    FolderLineLabel* folderLine_;
    UseMacOSFolderButton* useFolderButton_;
    QWidget* watchFolderRow_ = nullptr;
    FolderLineLabel* watchFolderLine_ = nullptr;
    SaveScreenshotsHereButton* saveButton_ = nullptr;
    QLabel* hint_;
    HelpLink* helpLink_;
    std::optional<QUrl> watchedForNames_;
};

} // namespace quillfern
