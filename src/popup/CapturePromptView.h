#pragma once

#include "imaging/PromptPreviewTransfer.h"
#include "platform/Appearance.h"
#include "platform/Task.h"
#include "popup/CapturePromptContent.h"
#include "popup/CapturePromptEnvironment.h"
#include "popup/PromptActionGate.h"
#include "records/TemporaryDuration.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quillfern {

class AppModel;
class MoveToTrashButton;
class PromptCopyButton;
class PromptDetails;
class PromptDurationPicker;
class PromptErrorBanner;
class PromptHeader;
class PromptKeepButton;
class PromptPreview;
class PromptPreviewNoticeView;
class PromptTemporaryButton;
class PromptTextActions;

// The popup's card for one screenshot: the header, the preview, the description and filename
// field, the error, and the two rows of actions (Temporary, Keep, Copy; the duration menu and Move
// to Trash), 440 wide on a rounded background. It is the only part of the popup that talks to the
// model: every press ends in one of the actions below, which call the model's operations and, for
// some, speak a confirmation once the record shows the model carried them out. It owns the short
// state of one decision (the duration chosen, the typed name and the name it started from, a brief
// notice, whether Copy Text runs, the action gate and which control has focus); a new screenshot
// gets a new card. Main thread.
class CapturePromptView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;
    static constexpr double kCornerRadius = 22;
    // A brief notice shows for this long.
    static constexpr Duration kNoticeTime = std::chrono::seconds(2);

    // A card for `content`, acting on `model` (held weakly), on `environment`, which must outlive it.
    CapturePromptView(const CapturePromptContent& content, AppModel* model, const CapturePromptEnvironment& environment,
                      Appearance appearance, QWidget* parent = nullptr);
    ~CapturePromptView() override;

    // New content for the same screenshot: the change handlers run, then the card shows it.
    void setContent(const CapturePromptContent& content);
    const CapturePromptContent& content() const { return content_; }
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }

    // The state of the decision.
    TemporaryDuration duration() const { return duration_; }
    bool isCopyingText() const { return isCopyingText_; }
    const std::optional<QString>& notice() const { return notice_; }
    const PromptActionGate& gate() const { return gate_; }
    const QString& nameText() const { return nameText_; }
    const QString& nameSeed() const { return nameSeed_; }
    std::optional<PromptControl> focusedControl() const { return focusedControl_; }

    // Runs once, when the card first shows: takes the model's last duration, starts the gate,
    // fills the filename field and reports it, and takes focus when the model asked for it.
    void handleAppear();
    // Tells the model where the filename field stands (not from the copy that measures heights).
    void reportNameEdit();

    // Whether the person was in the middle of something on this card that its going away cuts
    // short: its duration list open, or the filename field being typed in, or keys still withheld
    // for a card before it, with nothing decided here. Keys meant for that must not reach the
    // card that takes its place.
    bool holdsUnfinishedKeys() const;
    // Closes the card's open list or menu, if any.
    void closeOpenList();
    // Takes this card's keyboard from every control until the person gives the card a key of its
    // own: Tab or a click to one of its controls, or the review shortcut (a focus request). Until
    // then Return, Enter, Escape, Space and the arrows decide nothing.
    void withholdKeys();
    bool keysWithheld() const { return keysWithheld_; }

    // The actions of the card's controls. Those marked gated do nothing within 0.3 s of the card
    // appearing or of new content.
    void markTemporary();   // gated
    void keep();            // gated
    void copy();            // gated
    void moveToTrash();     // gated; asks first when the file is deleted for good
    void dismiss();         // gated
    void cancelNameEdit();  // puts the starting name back, or dismisses (gated) when it is there
    void dismissError();    // gated
    void deleteInstead();   // gated; the error's offer to delete a screenshot its drive can't trash, asking first
    void copyText();        // gated; ignored while a Copy Text runs
    void extractWindow(bool on); // gated
    void share();
    // Shows a brief notice for two seconds; a newer one takes its place and its full time.
    void showNotice(const QString& text);

    PromptHeader* header() const { return header_; }
    PromptPreview* preview() const { return preview_; }
    PromptDetails* details() const { return details_; }
    PromptTextActions* textActions() const { return textActions_; }
    PromptPreviewNoticeView* noticeView() const { return noticeView_; }
    PromptErrorBanner* errorBanner() const { return errorBanner_; }
    PromptTemporaryButton* temporaryButton() const { return temporary_; }
    PromptKeepButton* keepButton() const { return keep_; }
    PromptCopyButton* copyButton() const { return copy_; }
    PromptDurationPicker* durationPicker() const { return durationPicker_; }
    MoveToTrashButton* moveToTrashButton() const { return moveToTrash_; }

signals:
    // A press into the filename field: the card wants keyboard focus for its window.
    void keyboardFocusWanted();
    // The card's height for its width may have changed (a notice came or went).
    void naturalHeightChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void render();
    bool passesGate() const;
    void setNameText(const QString& text);
    void setFocusedControl(std::optional<PromptControl> control);
    void focusTemporary();
    // The list or menu open from this card, if any.
    QWidget* openList() const;
    QString seedName(const CapturePromptContent& content) const;
    // The model's first record with the shown id, as it is now.
    std::optional<ScreenshotItem> currentRecord() const;
    // Speaks `text` when the record is now in `state`: what the model did, not what was asked.
    void announceIfRecordIs(ScreenshotItem::State state, const QString& text) const;
    static void finishMoveToTrash(QPointer<AppModel> model, const ScreenshotItem& item, bool deletes);
    // Closes `question` unanswered once the record `id` has left the model.
    void closeWithRecord(QDialog* question, const QUuid& id) const;
    static Task<void> runCopyText(QPointer<CapturePromptView> card, QPointer<AppModel> model, QUuid id,
                                  std::shared_ptr<Pasteboard> pasteboard);
    static Task<void> runExtractWindow(QPointer<CapturePromptView> card, QPointer<AppModel> model, bool on);
    static Task<void> runShare(QPointer<AppModel> model, BackgroundRunner* runner, std::function<bool(const QUrl&)> openFile,
                               PromptPreviewTransfer transfer);
    static Task<void> clearNoticeLater(QPointer<CapturePromptView> card, Duration after);

    CapturePromptContent content_;
    QPointer<AppModel> model_;
    const CapturePromptEnvironment& environment_;
    Appearance appearance_;

    TemporaryDuration duration_ = TemporaryDuration::fiveMinutes;
    bool isCopyingText_ = false;
    std::optional<QString> notice_;
    TaskHandle noticeDismissal_;
    PromptActionGate gate_;
    QString nameText_;
    QString nameSeed_;
    std::optional<PromptControl> focusedControl_;
    bool appeared_ = false;
    // A decision was made here (Temporary, Keep, Move to Trash, Dismiss): what replaces the card
    // is its outcome, and may take the keyboard as the card did.
    bool decided_ = false;
    bool keysWithheld_ = false;
    bool shownDeletes_ = false;

    PromptHeader* header_ = nullptr;
    PromptPreview* preview_ = nullptr;
    PromptDetails* details_ = nullptr;
    PromptTextActions* textActions_ = nullptr;
    PromptPreviewNoticeView* noticeView_ = nullptr;
    PromptErrorBanner* errorBanner_ = nullptr;
    PromptTemporaryButton* temporary_ = nullptr;
    PromptKeepButton* keep_ = nullptr;
    PromptCopyButton* copy_ = nullptr;
    PromptDurationPicker* durationPicker_ = nullptr;
    MoveToTrashButton* moveToTrash_ = nullptr;
};

} // namespace quillfern
