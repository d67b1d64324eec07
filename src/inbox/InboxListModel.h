#pragma once

#include "imaging/ScreenshotFileTransfer.h"
#include "inbox/InboxFilter.h"
#include "records/ScreenshotItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

class AppModel;
class Clock;
class InboxPresentation;
class InboxSearchIndex;

// The records the Inbox list shows: the model's records that pass the window's filter, in the
// model's order, one row each. One filter pass serves the list, the window's subtitle and the
// pruning of the selection (visibleIDs()); it runs again only when the records, the filter, the
// unreachable records or the language changed, so a change of the selection costs no search. Rows keep their place across updates
// as far as their records stay listed, so the selection and the keyboard's current row survive a
// new search or a record's change. It keeps the searched texts folded ahead of the search
// (InboxSearchIndex), on the model's background runner.
//
// Qt asks for a row's flags and data once per selected row on every selection-wide step (select
// all, the selection's menu, a change while all are selected): each row knows where its record
// stands in the model's list, so every such question takes constant time. Main thread.
class InboxListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IDRole = Qt::UserRole + 1,
        StateRole,       // ScreenshotItem::State as int
        UnavailableRole, // bool
        SecondLineRole,  // status · time
        URLRole,         // the record's file URL
    };

    InboxListModel(const AppModel& model, const InboxPresentation& presentation, const Clock& clock,
                   QObject* parent = nullptr);

    // Filters again when needed and updates the rows; emits visibleIDsChanged when the listed ids
    // changed.
    void update();
    const std::vector<QUuid>& visibleIDs() const { return ids_; }
    QModelIndex indexOf(const QUuid& id) const;
    std::optional<ScreenshotItem> record(int row) const;
    // The drag payload of a row, as the model's fileTransfer gives it: the record's file, none when
    // the record is gone or unreachable.
    std::optional<ScreenshotFileTransfer> transfer(int row) const;
    InboxSearchIndex& searchIndex() const { return *search_; }
    // A search through a long list is under way: its rows come on a later turn.
    bool isSearching() const { return searching_.has_value(); }
    // True while the rows change because the search text or the status filter did (the views hear
    // of the change meanwhile); false while records come, go or change under the same filter.
    bool isRefiltering() const { return refiltering_; }

    // Without asking rowCount() and columnCount() through the vtable: the list view asks for
    // every row's index as it lays a long list out.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    void visibleIDsChanged();

private:
    const ScreenshotItem* recordAt(int row) const;
    bool isTransferable(const ScreenshotItem& item) const;
    // Where each listed record stands in the model's list now; linear, once per change of records.
    void findPositions() const;
    // The model's writes of a few records, noted as they happen; update() then moves those rows
    // alone. Records inserted together are one note, whatever their number.
    void noteInserted(std::size_t position, std::size_t count);
    void noteRemoved(std::size_t position);
    // Many records removed in one pass (their places before it, ascending): noted in one walk of
    // the rows, whatever their number.
    void noteRemovedMany(const std::vector<QUuid>& ids, const std::vector<std::size_t>& positions);
    void noteReplaced(std::size_t position, const ScreenshotItem& before);
    void forgetEdits();
    // Applies the noted writes row by row: the rows of other records are not looked at. False when
    // they do not describe the list, which then needs a whole pass.
    bool applyEdits(const std::vector<ScreenshotItem>& items, const InboxFilter& filter, const QSet<QUuid>& unavailable);
    int rowOf(const QUuid& id) const;
    // Numbers the listed rows afresh; the numbers' lookup is made on first need.
    void numberRows();
    void findKeys() const;
    // Inserts the rows of records at `positions` (ascending) as rows `row`... in one change.
    void insertListedRows(int row, const std::vector<QUuid>& ids, const std::vector<std::size_t>& positions);
    void removeRow(int row);
    void dropRows(int first, int last);
    // Drops the rows whose records went (their places unknown), in one pass; true when any did.
    bool removeGoneRows();
    // Takes the search index's pass over the records on by one slice on a later turn, and so on
    // until it ends.
    void continueIndexingLater();
    // Has the search index forget the records of `forgetting_`, a slice per turn.
    void forgetLater();

    // Weak: a window may outlive the model for a moment as the program ends.
    QPointer<const AppModel> model_;
    const InboxPresentation& presentation_;
    const Clock& clock_;
    InboxSearchIndex* search_ = nullptr;
    std::vector<QUuid> ids_;
    // Each listed record's place as an ascending number rather than a row, so that a row inserted
    // or removed renumbers no other: the row is where the number falls in `keys_`. The lookup is
    // made on first need after a whole pass: a first list of many thousands, with nothing selected
    // yet, is shown without it.
    mutable QHash<QUuid, qint64> keyOf_;
    mutable bool keysStale_ = false;
    std::vector<qint64> keys_;
    // The model's one-record writes since the last update, with their records' places now.
    struct Edit {
        QUuid id;
        std::size_t position = 0;
        bool inserted = false;
        // Whether the row would be painted otherwise: a write of what no row shows (a refreshed
        // bookmark, the file's identity) repaints nothing.
        bool shownChanged = true;
    };
    std::vector<Edit> edits_;
    // How many of `edits_` are arrivals, and in how many insertions they came: each moved every
    // row's place as it was noted.
    std::size_t insertedEdits_ = 0;
    std::size_t insertions_ = 0;
    // The records that went since the last update, for the search index to forget.
    std::vector<QUuid> removed_;
    // How many of them went one by one: each moved every row's place as it was noted.
    std::size_t removedOneByOne_ = 0;
    std::vector<QUuid> forgetting_;
    bool forgetPosted_ = false;
    bool editNoted_ = false;
    // The places in the model's list of the records changed in place, in what their rows show,
    // since the last update, and whether records moved, came, went or changed unnoted meanwhile.
    struct ChangedSpan {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    std::optional<ChangedSpan> changedInPlace_;
    bool movedOrUnknown_ = true;
    // The rows whose records stand in `span` of the model's list, first and last; none when first
    // is past last.
    std::pair<int, int> rowsOf(ChangedSpan span) const;
    // Every row knows its record's place, and the places ascend with the rows.
    bool positionsInListOrder() const;
    // A write that the edits do not describe: the next update filters the whole list.
    bool wholesale_ = true;
    // Where each listed record stood in the model's list. A change of the model's records that
    // moves none (a record changed in place) leaves them right; the first row found elsewhere has
    // them found again, once per change, so rows read between that change and the next update find
    // their records all the same.
    mutable std::vector<std::size_t> positions_;
    mutable bool positionsStale_ = true;
    mutable bool positionsFoundSinceChange_ = false;
    // The records changed since the search index and the filter last saw them.
    bool recordsChanged_ = true;
    bool indexingPosted_ = false;
    // What the last filter pass read besides the records.
    struct FilterInputs {
        InboxFilter filter;
        QSet<QUuid> unavailable;
        QString locale;
        bool hasModel = false;

        friend bool operator==(const FilterInputs&, const FilterInputs&) = default;
    };
    std::optional<FilterInputs> filtered_;
    bool refiltering_ = false;
    // Whether the filter of `inputs` keeps only records the rows already list (the person typed on
    // under the same records, scope, unreachable records and language), so that a pass over the
    // rows' records alone finds them all.
    bool narrowsRows(const FilterInputs& inputs, bool recordsChanged) const;
    // The filter's inputs differ from the last pass's at most in unreachable records that no
    // longer exist: the rows it lists are the same. Takes the new ones as the last pass's.
    bool followGoneUnavailable(const FilterInputs& inputs);
    // The rows' places as a filter pass over the records as they stand found them.
    void keepPlaces(std::vector<std::size_t> places);
    // Lists the rows a filter pass found (or, when it did not pass, keeps them) and tells the views.
    void showRows(FilterInputs inputs, std::vector<std::size_t> places, bool passed, bool recordsChanged, bool sameInputs,
                  bool movedOrUnknown, std::optional<ChangedSpan> changedInPlace);
    // A search through a long list, a slice per turn; the newest filter and records replace it.
    struct Searching {
        std::unique_ptr<InboxSearchPass> pass;
        FilterInputs inputs;
        std::uint64_t number = 0;
        // Records changed since the rows were listed, before the search began.
        bool recordsChanged = false;
    };
    std::optional<Searching> searching_;
    std::uint64_t searchNumber_ = 0;
    void searchOnLater();
    void searchOn();
};

} // namespace quillfern
