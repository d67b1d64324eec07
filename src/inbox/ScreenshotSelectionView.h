#pragma once

#include "inbox/DetailButtons.h"
#include "inbox/InboxPresentation.h"
#include "records/ScreenshotItem.h"
#include "records/TemporaryDuration.h"

#include <QPushButton>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace quillfern {

class MoveToTrashButton;

// "Mark Temporary" with a menu of the seven durations in their order.
class SelectionTemporaryMenu final : public QPushButton {
    Q_OBJECT
public:
    explicit SelectionTemporaryMenu(std::function<void(TemporaryDuration)> action, QWidget* parent = nullptr);
};

// The progress of an Extract Text over several screenshots.
class TextExtractionProgress final : public QWidget {
    Q_OBJECT
public:
    explicit TextExtractionProgress(QWidget* parent = nullptr);
    void setBatch(const InboxPresentation::TextExtractionBatch& batch);
    QProgressBar* bar() const { return bar_; }
    // As wide as the pane allows, up to kMaximumWidth: centred in the pane, it is given its hint.
    QSize sizeHint() const override;

    static constexpr int kMaximumWidth = 520;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// The detail area while two or more records are selected: how many, a summary by status, the
// progress of a running Extract Text, and Keep, Mark Temporary and Move to Trash for all of them.
// What the buttons do is the window's. Keeps no state. Main thread.
class ScreenshotSelectionView final : public QWidget {
    Q_OBJECT
public:
    // One row of the summary: a state, or none for the unreachable records.
    struct Kind {
        std::optional<ScreenshotItem::State> state;
        std::int64_t count = 0;

        // "pending", "temporary", "permanent", or "unavailable".
        QString identity() const;
        QString summaryText() const;

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    struct Actions {
        std::function<void()> onKeep;
        std::function<void(TemporaryDuration)> onMarkTemporary;
        std::function<void()> onMoveToTrash;
    };

    // What the pane shows of the selected records: counted in one pass over the records, with no
    // copy of them, so thousands selected cost little on each change.
    struct Summary {
        std::int64_t count = 0;
        // Of the reachable records.
        std::int64_t pending = 0;
        std::int64_t temporary = 0;
        std::int64_t permanent = 0;

        // What one record adds to the summary: nothing when it is not chosen.
        enum class Share : std::uint8_t { none, unavailable, pending, temporary, permanent };

        // The records of `items` that are in `chosen` (every one when none is given).
        static Summary of(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
                          const QSet<QUuid>* chosen = nullptr);
        static Share shareOf(const ScreenshotItem& item, const QSet<QUuid>& unavailableIDs, const QSet<QUuid>* chosen);
        // Counts a record's share in (`step` 1) or out (`step` -1).
        void add(Share share, std::int64_t step = 1);

        // The summary's rows: pending, temporary, saved, unavailable, those with a count.
        std::vector<Kind> kinds() const;
        bool canKeep() const { return pending + temporary > 0; }
        bool canMarkTemporary() const { return pending > 0; }
    };

    explicit ScreenshotSelectionView(Actions actions, QWidget* parent = nullptr);

    void setInputs(const Summary& summary, const std::optional<InboxPresentation::TextExtractionBatch>& textExtraction,
                   bool deletes);

    QPushButton* keepButton() const { return keep_; }
    QPushButton* temporaryButton() const { return temporary_; }
    MoveToTrashButton* trashButton() const { return trash_; }
    TextExtractionProgress* progress() const { return progress_; }

private:
    QLabel* heading_ = nullptr;
    QWidget* summary_ = nullptr;
    QVBoxLayout* summaryRows_ = nullptr;
    TextExtractionProgress* progress_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* temporary_ = nullptr;
    MoveToTrashButton* trash_ = nullptr;
    std::vector<Kind> shownKinds_;
};

} // namespace quillfern
