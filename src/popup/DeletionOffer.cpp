#include "popup/DeletionOffer.h"

#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

namespace quillfern::DeletionOffer {

QString buttonTitle()
{
    //: Button of an error about screenshots on a drive that has no Trash: deletes them for good instead.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Immediately"));
}

std::vector<ScreenshotItem> records(const AppModel& model, const ScopedError& error)
{
    assertMainThread();
    std::vector<ScreenshotItem> found;
    for (const QUuid& id : error.deletionOffer) {
        if (const std::optional<std::size_t> at = model.indexOfItem(id))
            found.push_back(model.items()[*at]);
    }
    return found;
}

} // namespace quillfern::DeletionOffer
