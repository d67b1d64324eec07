#include "inbox/InboxPresentation.h"

#include "model/AppModel.h"
#include "platform/Localization.h"
#include "services/AccessibilityAnnouncement.h"

namespace quillfern {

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
    if (renameSession_ && renameSession_->token == session.token)
        setRenameSession(std::nullopt);
}

bool InboxPresentation::commitRename(const RenameSession& session, AppModel& model)
{
    assertMainThread();
    if (!renameSession_ || renameSession_->token != session.token)
        return false;
    // The field closes before the file is touched.
    const RenameSession current = *renameSession_;
    setRenameSession(std::nullopt);
    if (RenameSession::isStale(current, model))
        return false;
    if (!findRecord(model, current.id))
        return false;
    if (!InboxModelActions::renameItem(model, current.id, current.text, AppModel::ErrorScope::inbox))
        return false;
    const auto renamed = findRecord(model, current.id);
    if (!renamed)
        return false;
    const QString newName = baseName(*renamed);
    if (newName == current.name)
        return false;
    //: Spoken after a screenshot was renamed in the Inbox. %@ is the new file name without its extension.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Renamed to “%@”."), {newName}),
                                  AnnouncementPriority::low);
    return true;
}

void InboxPresentation::endRenameIfSelectionChanged(const AppModel& model)
{
    assertMainThread();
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
