#pragma once

#include "imaging/ImageOperationsWindows.h"
#include "inbox/CropImageLevels.h"
#include "inbox/ImageEditorState.h"
#include "inbox/WindowCandidate.h"
#include "platform/Task.h"
#include "records/ScreenshotItem.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

class QLabel;
class QMessageBox;

namespace quillfern {

class AppModel;
class CropCanvas;
class CropCandidateControls;
class CropEditorActionRow;
class CropEditorNote;
class CropSidePanel;
class Pasteboard;
class RedrawCoalescer;

// The crop editor: the window in which the person cuts an area out of one screenshot, measured in
// the image's own pixels, and saves it as a new screenshot, puts it in place of the original,
// keeps the full screenshot, or copies the crop. Opened by the Inbox for Crop… or, with
// `detectWindow`, for Extract Window…, which first looks for application windows in the
// screenshot and offers each as a candidate crop, its drop shadow as an optional margin.
//
// - A window-modal dialog over the Inbox window (its parent), opened with open(); at least 820 by
//   600 points (taller while its notes need more), 960 by 680 at first. It never deletes itself: its opener does, after `finished`.
// - It works on a copy of the record taken when the Inbox opened it, and holds the model weakly:
//   with the model gone it still closes cleanly.
// - The decode (and for Extract Window… the window scan) runs once, off the main thread on the
//   model's runner, from the first time the editor is shown; results reach the editor only while
//   it exists.
// - Opening it put the record in the model's protected set; the editor ends that protection once,
//   when it finishes or, failing that, when it is destroyed (itemReleased).
// - Return presses the focused button (or switches the focused check box); elsewhere it runs Save
//   as New Screenshot, except in a side-panel field, where it commits the entry. Escape runs
//   Cancel, or closes only the replace confirmation while that is open.
// Main thread only.
class ImageEditorView final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{820, 600};

    using WindowCandidate = quillfern::WindowCandidate;
    using WindowDetection = quillfern::WindowDetection;

    // `item` is the record as the Inbox's request holds it; `pasteboard` outlives the editor.
    ImageEditorView(AppModel& model, ScreenshotItem item, bool detectWindow, Pasteboard& pasteboard,
                    QWidget* parent = nullptr);
    ~ImageEditorView() override;
    ImageEditorView(const ImageEditorView&) = delete;
    ImageEditorView& operator=(const ImageEditorView&) = delete;

    const ImageEditorState& state() const { return state_; }
    // The decoded screenshot at full size; null until it is loaded.
    QImage image() const;
    bool hasImage() const { return !levels_.isNull(); }

    // ---- Derived values ------------------------------------------------------------------------

    // The record is still in the Inbox and not yet Saved.
    bool canKeep() const;
    // Whether Replace Original can still act on the record: none while that cannot be known.
    std::optional<bool> isSnapshotCurrent() const;

    // ---- The person's changes and the actions ---------------------------------------------------

    // A candidate chosen in the menu; the same one again changes nothing.
    void chooseCandidate(const QUuid& id);
    // The include-shadow checkbox turned on or off by the person.
    void includesShadowChanged(bool on);
    void selectWholeImage();
    void keepFullScreenshot();
    void copyCroppedImage();
    void saveAsNew();
    // Shows the replace confirmation.
    void askToReplace();
    void replaceOriginal();
    // Ends the record's protection; once.
    void releaseItem();

    QMessageBox* replaceConfirmation() const { return confirmation_; }

signals:
    // The editor ended the record's protection (from its destructor at the latest).
    void itemReleased(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using WindowScanner = std::function<ImageOperations::WindowScan(const QUrl&, std::stop_token)>;

    static Task<void> loadAndScan(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QUrl url,
                                  bool detectWindow, WindowScanner scan);
    // The load stops here when the editor has gone, or when the step failed (the error line says so).
    static bool loadEnded(const QPointer<ImageEditorView>& editor, const std::exception_ptr& failure);
    void build();
    void imageLoaded(CropImageLevels levels);
    void announce(const ImageEditorState::Announcements& announcements);
    // Shows the state as it is now; also after every change of the model.
    void redraw();
    void updatePreview();
    // Raises the window's minimum height to what the shown notes and controls need.
    void fitMinimumToContent();
    void endProtection();
    // Runs the model's write of the crop with the actions held; on a failure the editor stays open
    // with the reason, else it closes (announcing a replacement).
    static Task<void> writing(QPointer<ImageEditorView> editor, Task<void> write, ImageEditorState::Work work);
    static Task<void> copying(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QImage image, QRectF crop);
    // Reads the file's stamp on a worker: a file that differs from the one decoded can no longer
    // be replaced.
    static Task<void> checkingFile(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QUrl url);
    void checkFile();
    // Looks at the file again in a little while, and so on while the editor is open.
    void scheduleFileRecheck();
    void startWork(ImageEditorState::Work work, Task<void> task);

    QPointer<AppModel> model_;
    // The model's loop and runner, taken when the editor is made: they outlive the editor.
    MainLoop* loop_;
    BackgroundRunner* runner_;
    WindowScanner scan_;
    Pasteboard& pasteboard_;
    ImageEditorState state_;
    CropImageLevels levels_;
    std::optional<TaskHandle> loadTask_;
    std::optional<TaskHandle> workTask_;
    std::optional<TaskHandle> checkTask_;
    // The next look at the file while the editor is open: another program can save over the
    // screenshot without the editor losing the focus, so activation alone is not enough.
    TimerHandle recheck_;
    bool released_ = false;
    // The selection and room the preview was last made for.
    std::optional<std::pair<QRectF, QSize>> previewFor_;

    QLabel* title_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QWidget* busyRow_ = nullptr;
    QLabel* busyText_ = nullptr;
    CropEditorNote* detectionNote_ = nullptr;
    CropCandidateControls* candidateControls_ = nullptr;
    CropEditorNote* shadowNote_ = nullptr;
    QWidget* editorRow_ = nullptr;
    CropCanvas* canvas_ = nullptr;
    CropSidePanel* sidePanel_ = nullptr;
    CropEditorNote* replaceNote_ = nullptr;
    CropEditorNote* errorLabel_ = nullptr;
    CropEditorActionRow* actionRow_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    RedrawCoalescer* modelChanges_ = nullptr;
};

} // namespace quillfern
