/*
 * Ends the window's in-place rename when what it renames changes. The constructor records the
 * selected ID and a snapshot of the record under rename, then listens to model and presentation
 * signals. Each handler compares the current value with its snapshot and asks the presentation to
 * end the rename only on a real difference. The window's event filter drops the session when the
 * window deactivates. `model_` is a QPointer, so the handlers do nothing once the model is gone.
 */
#include "inbox/RenameSessionGuard.h"

#include "inbox/InboxPresentation.h"
#include "model/AppModel.h"

#include <QEvent>
#include <QWidget>

namespace quillfern {

// With no session or no matching record, it returns the default subject (no name, no URL,
// unavailable), so a vanished record compares unequal to a live one.
RenameSessionGuard::RenameSubject RenameSessionGuard::RenameSubject::of(const AppModel& model,
                                                                        const InboxPresentation& presentation)
{
    const auto& session = presentation.renameSession();
    if (!session)
        return {};
    const auto record = findRecord(model, session->id);
    if (!record)
        return {};
    return {baseName(*record), record->url, !model.unavailableItemIDs().contains(record->id)};
}

RenameSessionGuard::RenameSessionGuard(AppModel& model, std::shared_ptr<InboxPresentation> presentation, QWidget* window)
    : QObject(window)
    , model_(&model)
    , presentation_(std::move(presentation))
    , lastSelectedID_(model.selectedItemID())
    , lastSubject_(RenameSubject::of(model, *presentation_))
{
    window->installEventFilter(this);
    connect(&model, &AppModel::selectedItemIDsChanged, this, &RenameSessionGuard::selectionChanged);
    connect(&model, &AppModel::itemsChanged, this, &RenameSessionGuard::subjectMayHaveChanged);
    connect(&model, &AppModel::unavailableItemIDsChanged, this, &RenameSessionGuard::subjectMayHaveChanged);
    connect(presentation_.get(), &InboxPresentation::renameSessionChanged, this, &RenameSessionGuard::subjectMayHaveChanged);
}

void RenameSessionGuard::selectionChanged()
{
    if (!model_)
        return;
    const auto selected = model_->selectedItemID();
    // Repeated selection signals that leave the same ID selected leave the rename running.
    const bool changed = selected != lastSelectedID_;
    lastSelectedID_ = selected;
    if (changed)
        presentation_->endRenameIfSelectionChanged(*model_);
}

void RenameSessionGuard::subjectMayHaveChanged()
{
    if (!model_)
        return;
    const RenameSubject subject = RenameSubject::of(*model_, *presentation_);
    if (subject == lastSubject_)
        return;
    // The snapshot is refreshed before the call, so the next signal compares against the new
    // subject.
    lastSubject_ = subject;
    presentation_->endRenameIfStale(*model_);
}

bool RenameSessionGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && presentation_->renameSession())
        presentation_->setRenameSession(std::nullopt);
    // The filter only observes and never consumes an event.
    return QObject::eventFilter(watched, event);
}

} // namespace quillfern
