#pragma once

#include "imaging/ScreenshotFileTransfer.h"
#include "records/ScreenshotItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class AppModel;
class Clock;
class InboxPresentation;

// The records the Inbox list shows: the model's records that pass the window's filter, in the
// model's order, one row each. The one filter pass per change serves the list, the window's
// subtitle and the pruning of the selection (visibleIDs()). Rows keep their place across updates
// as far as their records stay listed, so the selection and the keyboard's current row survive a
// new search or a record's change. Main thread.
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

    // The drag payload of a record, none when it can't be dragged.
    using TransferLookup = std::function<std::optional<ScreenshotFileTransfer>(const QUuid&)>;

    InboxListModel(const AppModel& model, const InboxPresentation& presentation, const Clock& clock,
                   TransferLookup transfers, QObject* parent = nullptr);

    // Filters again and updates the rows; emits visibleIDsChanged when the listed ids changed.
    void update();
    const std::vector<QUuid>& visibleIDs() const { return ids_; }
    QModelIndex indexOf(const QUuid& id) const;
    std::optional<ScreenshotItem> record(int row) const;
    std::optional<ScreenshotFileTransfer> transfer(int row) const;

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

    // Weak: a window may outlive the model for a moment as the program ends.
    QPointer<const AppModel> model_;
    const InboxPresentation& presentation_;
    const Clock& clock_;
    TransferLookup transfers_;
    std::vector<QUuid> ids_;
    // Where each listed record stood in the model's list at the last update; checked before use,
    // since the model may change before the next update.
    std::vector<std::size_t> positions_;
    QHash<QUuid, int> rows_;
};

} // namespace quillfern
