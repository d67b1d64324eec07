#include "model/AppModel.h"

namespace quillfern {

void AppModel::protectItem(const QUuid& id)
{
    assertMainThread();
    protectedItems_.insert(id);
}

void AppModel::releaseItem(const QUuid& id)
{
    assertMainThread();
    protectedItems_.remove(id);
    lookAgainOnceFree(id);
}

bool AppModel::isHeld(const QUuid& id) const
{
    return protectedItems_.contains(id) || disposingIDs_.contains(id) || renamingIDs_.contains(id);
}

void AppModel::lookAgainOnceFree(const QUuid& id)
{
    if (isHeld(id) || !passedOverWhileHeld_.remove(id))
        return;
    // A reconciliation passed the record over while a step of ours held it. It looks again in a
    // turn of its own, after the step that held it has written what it did to the record.
    const QPointer<AppModel> self(this);
    runtime_.loop->post([self, id] {
        if (self && !self->isHeld(id) && self->indexOfItem(id))
            self->reconcileItem(id);
    });
}

} // namespace quillfern
