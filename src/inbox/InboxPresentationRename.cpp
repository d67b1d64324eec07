/*
 * Runs the inline rename of an inbox item. A session records the item's id, its base name and URL
 * when renaming began, a fresh token and the text being edited. Ends and commits act only on the
 * session whose token they carry. A commit closes the field, shows the typed name in
 * `renamingNames_` at once, and asks the model to rename the file. The model's callback then
 * clears that pending name by the same token and announces the result.
 */
#include "inbox/InboxPresentation.h"

#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/Observable.h"
#include "records/FilenameRules.h"
#include "services/AccessibilityAnnouncement.h"

namespace quillfern {

// A session is stale once its record is gone or unavailable, or once the record's base name or URL
// differs from what the session captured. For example, a record renamed elsewhere from "A" to "B"
// no longer matches a session holding "A".
bool InboxPresentation::RenameSession::isStale(const RenameSession& session, const AppModel& model)
{
    const auto record = findRecord(model, session.id);
    if (!record)
        return true;
    if (model.unavailableItemIDs().contains(record->id))
        return true;
    return baseName(*record) != session.name || record->url != session.url;
}

void InboxPresentation::beginRename(const ScreenshotItem& item)
{
    assertMainThread();
    const QString name = baseName(item);
    // The edited text starts as the current base name. Each session gets a new token, so a late
    // end or commit from an earlier session on the same item is ignored.
    setRenameSession(RenameSession{item.id, name, item.url, QUuid::createUuid(), name});
}

QString InboxPresentation::renameText() const
{
    return renameSession_ ? renameSession_->text : QString();
}

void InboxPresentation::setRenameText(const QString& text)
{
    assertMainThread();
    if (!renameSession_)
        return;
    // The session is replaced whole through `setRenameSession` rather than edited in place.
    RenameSession session = *renameSession_;
    session.text = text;
    setRenameSession(std::move(session));
}

std::optional<InboxPresentation::RenameSession> InboxPresentation::renameSession(const QUuid& id) const
{
    if (renameSession_ && renameSession_->id == id)
        return renameSession_;
    return std::nullopt;
}

void InboxPresentation::endRename(const RenameSession& session)
{
    assertMainThread();
    // A session that has already been replaced is left open.
    if (renameSession_ && renameSession_->token == session.token)
        setRenameSession(std::nullopt);
}

void InboxPresentation::commitRename(const RenameSession& session, AppModel& model)
{
    assertMainThread();
    if (!renameSession_ || renameSession_->token != session.token)
        return;
    // The field closes before the file is touched.
    const RenameSession current = *renameSession_;
    // The field closes even when the staleness check below then drops the commit.
    setRenameSession(std::nullopt);
    if (RenameSession::isStale(current, model))
        return;
    // The name typed shows at once; the file takes it on a worker, which may wait on its disk.
    if (const std::optional<QString> typed = sanitizedFilename(current.text); typed && *typed != current.name) {
        QHash<QUuid, RenamingName> names = renamingNames_;
        names.insert(current.id, RenamingName{*typed, current.token});
        setRenamingNames(std::move(names));
    }
    // The callback may outlive this presentation or the model. It then does nothing, or only
    // clears the pending name.
    const std::weak_ptr<InboxPresentation> weak = weak_from_this();
    const QPointer<AppModel> weakModel(&model);
    InboxModelActions::renameItem(model, current.id, current.text, AppModel::ErrorScope::inbox,
                                  [weak, weakModel, current](bool renamed) {
                                      const std::shared_ptr<InboxPresentation> self = weak.lock();
                                      if (!self)
                                          return;
                                      // Renamed, or its own name again with the error beside it.
                                      self->endRenaming(current.id, current.token);
                                      // A failed rename is not announced.
                                      if (!renamed || !weakModel)
                                          return;
                                      const auto record = findRecord(*weakModel, current.id);
                                      if (!record)
                                          return;
                                      const QString newName = baseName(*record);
                                      // Nothing is announced when the record keeps its old base
                                      // name, such as when the typed text sanitizes back to it.
                                      if (newName == current.name)
                                          return;
                                      //: Spoken after a screenshot was renamed in the Inbox. %@ is the new file name without its extension.
                                      postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Renamed to “%@”."), {newName}),
                                                                    AnnouncementPriority::low);
                                  });
}

std::optional<QString> InboxPresentation::renamingName(const QUuid& id) const
{
    if (const auto found = renamingNames_.constFind(id); found != renamingNames_.constEnd())
        return found->name;
    return std::nullopt;
}

void InboxPresentation::setRenamingNames(QHash<QUuid, RenamingName> names)
{
    assignObserved(this, renamingNames_, std::move(names), &InboxPresentation::renamingNamesChanged);
}

void InboxPresentation::endRenaming(const QUuid& id, const QUuid& token)
{
    // A later rename of the record shows its own name until its own answer.
    const auto found = renamingNames_.constFind(id);
    if (found == renamingNames_.constEnd() || found->token != token)
        return;
    // The hash is replaced whole so that `renamingNamesChanged` fires through `setRenamingNames`.
    QHash<QUuid, RenamingName> names = renamingNames_;
    names.remove(id);
    setRenamingNames(std::move(names));
}

void InboxPresentation::endRenameIfSelectionChanged(const AppModel& model)
{
    assertMainThread();
    // Moving the selection to another item abandons the edit without renaming.
    if (renameSession_ && model.selectedItemID() != renameSession_->id)
        setRenameSession(std::nullopt);
}

void InboxPresentation::endRenameIfStale(const AppModel& model)
{
    assertMainThread();
    if (renameSession_ && RenameSession::isStale(*renameSession_, model))
        setRenameSession(std::nullopt);
}

} // namespace quillfern
