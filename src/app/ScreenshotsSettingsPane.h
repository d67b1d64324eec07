#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace quillfern {

class AppModel;
class FolderNameLabel;
class ScreenshotLocationRow;
class SettingsForm;
class WatcherStatusLabel;

// Settings > Screenshots: the watched folder and the watcher's state, how the folder relates to
// where the screenshot tool saves (with ways to make them one), detection of images that are not
// screenshots, the three settings that skip the Trash, and a pointer to the screenshot tool's
// floating thumbnail. The save location is changed only after its confirmation. The pane keeps
// nothing but whether it asks that confirmation; it is drawn again on the turn after any change of
// the model. Main thread.
class ScreenshotsSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotsSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsForm* form() const { return form_; }
    FolderNameLabel* folderLabel() const { return folderLabel_; }
    QPushButton* chooseButton() const { return choose_; }
    WatcherStatusLabel* statusLabel() const { return status_; }
    ScreenshotLocationRow* locationRow() const { return locationRow_; }
    QCheckBox* nonCaptureImagesToggle() const { return nonCaptureImages_; }
    QCheckBox* deleteImmediatelyCommandToggle() const { return deleteCommand_; }
    QCheckBox* deletesChosenToggle() const { return deletesChosen_; }
    QCheckBox* deletesExpiredToggle() const { return deletesExpired_; }
    QWidget* floatingThumbnailSection() const { return floatingThumbnail_; }
    // The open "Save Screenshots to …?" confirmation, if any.
    QMessageBox* locationAlert() const { return locationAlert_; }
    bool isConfirmingLocationChange() const;

    void redraw();

private:
    void buildFolderSection();
    void buildDetectionSection();
    void buildTrashSection();
    void buildFloatingThumbnailSection();
    void confirmLocationChange();

    QPointer<AppModel> model_;
    SettingsForm* form_;
    FolderNameLabel* folderLabel_ = nullptr;
    QPushButton* choose_ = nullptr;
    WatcherStatusLabel* status_ = nullptr;
    ScreenshotLocationRow* locationRow_ = nullptr;
    QCheckBox* nonCaptureImages_ = nullptr;
    QCheckBox* deleteCommand_ = nullptr;
    QCheckBox* deletesChosen_ = nullptr;
    QCheckBox* deletesExpired_ = nullptr;
    QWidget* floatingThumbnail_ = nullptr;
    QPointer<QMessageBox> locationAlert_;
};

} // namespace quillfern
