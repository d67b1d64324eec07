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
}

} // namespace quillfern
