#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace quillfern {

class DismissScreenshotLocationChangeButton;
class FolderLineLabel;
class MainLoop;
class UndoScreenshotLocationButton;

// The notice shown after Quillfern changed where the screenshot tool saves: the new folder, in the
// secondary style, with Undo and Dismiss. It reads no model. Main thread.
class ScreenshotLocationChanged final : public QWidget {
    Q_OBJECT
public:
    ScreenshotLocationChanged(MainLoop& loop, const QUrl& folder, std::function<void()> undo,
                              std::function<void()> dismiss, QWidget* parent = nullptr);

    void setFolder(const QUrl& folder);
    QUrl folder() const;

    FolderLineLabel* folderLine() const { return folderLine_; }
    UndoScreenshotLocationButton* undoButton() const { return undoButton_; }
    DismissScreenshotLocationChangeButton* dismissButton() const { return dismissButton_; }

private:
    FolderLineLabel* folderLine_;
    UndoScreenshotLocationButton* undoButton_;
    DismissScreenshotLocationChangeButton* dismissButton_;
};

} // namespace quillfern
