#pragma once

#include "model/ScopedError.h"
#include "records/ScreenshotItem.h"

#include <QString>

#include <vector>

namespace quillfern {

class AppModel;

// An error about screenshots on a drive that has no Trash offers to delete them for good instead:
// the popup's error banner and the Inbox's alert both make the offer. Main thread.
namespace DeletionOffer {

// The words of the offer's button.
QString buttonTitle();
// The screenshots `error` offers to delete, as the model has them now: those gone meanwhile are
// left out.
std::vector<ScreenshotItem> records(const AppModel& model, const ScopedError& error);

} // namespace DeletionOffer

} // namespace quillfern
