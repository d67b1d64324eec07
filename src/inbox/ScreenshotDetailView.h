#pragma once

#include "imaging/AnalysisStatusContent.h"
#include "imaging/ScreenshotFileTransfer.h"
#include "inbox/InboxServices.h"
#include "records/ScreenshotItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace quillfern {

class AnalysisStatusRow;
class AppModel;
class ContentUnavailableView;
class DetailMetadata;
class DownloadStatusRow;
class InboxPresentation;
class MoveToTrashButton;
class ScreenshotNameEditor;
class ScreenshotThumbnail;
class WrappingTextView;

// The detail pane of one selected screenshot: its name (renamable in place), date, status and
// note, Keep, Move and Rename… and Move to Trash, the download row when the image is not on this
// computer, the description, the analysis status, and a large preview that drags the file out.
// Made for one record (its identity): selecting another record makes a new pane. Changes to the
// record or the window redraw the pane's parts in place, so the focus stays where it is. It owns
// no data: it reads the model and the window's presentation and calls their operations. Main thread.
//
// The description is shown up to kShownDescriptionLength characters: the model writes a sentence,
// and an old record file may hold millions.
class ScreenshotDetailView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ScreenshotItem item;
        bool isUnavailable = false;
        bool isEvicted = false;
        bool isAnalyzing = false;
        AnalysisAvailability availability = AnalysisAvailability::enabled;
    };

    // The window toolbar's items for the record shown: Extract Text, Extract Window… and Crop…
    // need the image; Share needs the file.
    struct ToolbarState {
        bool imageActionsEnabled = false;
        bool shareEnabled = false;
        QString shareTooltip;

        static ToolbarState of(bool isUnavailable, bool isEvicted);
        friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
    };

    static constexpr qsizetype kShownDescriptionLength = 2000;

    ScreenshotDetailView(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxServices services,
                         QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // Keep as the pane does it: the record becomes Saved, leaves the popup and is saved at once.
    static void keep(AppModel& model, const QUuid& id);
    // What the preview drags: the file, unless it can't be reached.
    std::optional<ScreenshotFileTransfer> previewTransfer() const;

    ScreenshotNameEditor* nameEditor() const { return nameEditor_; }
    DetailMetadata* metadata() const { return metadata_; }
    QPushButton* keepButton() const { return keep_; }
    QPushButton* moveButton() const { return move_; }
    MoveToTrashButton* trashButton() const { return trash_; }
    DownloadStatusRow* downloadRow() const { return downloadRow_; }
    WrappingTextView* descriptionLabel() const { return description_; }
    AnalysisStatusRow* analysisRow() const { return analysis_; }
    ScreenshotThumbnail* preview() const { return thumbnail_; }
    ContentUnavailableView* unavailablePlaceholder() const { return unavailable_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reconcileSoon();

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    InboxServices services_;
    Inputs inputs_;
    bool hasInputs_ = false;
    ScreenshotNameEditor* nameEditor_ = nullptr;
    DetailMetadata* metadata_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* move_ = nullptr;
    MoveToTrashButton* trash_ = nullptr;
    DownloadStatusRow* downloadRow_ = nullptr;
    QWidget* descriptionLine_ = nullptr;
    WrappingTextView* description_ = nullptr;
    AnalysisStatusRow* analysis_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    ScreenshotThumbnail* thumbnail_ = nullptr;
    ContentUnavailableView* unavailable_ = nullptr;
    QPoint dragStart_;
};

} // namespace quillfern
