#pragma once

#include "model/AppModel.h"

#include <functional>

namespace quillfern {

// A step on a record's file (a replacement, a move), run on the background runner while the
// record is held: neither the Trash, the expiry nor reconciliation acts on it meanwhile. Gives the
// identity the step read, or rethrows its failure once the hold is released. A hold the record had
// before stays. The caller checks the model again after it.
inline Task<std::optional<FileIdentity>> heldFileStep(QPointer<AppModel> model, QUuid id,
                                                      std::function<std::optional<FileIdentity>(std::stop_token)> step)
{
    const bool wasHeld = model->protectedItems().contains(id);
    model->protectItem(id);
    std::optional<FileIdentity> identity;
    std::exception_ptr failure;
    try {
        std::optional<FileIdentity> read = co_await inBackground(*model->runtime().runner, step);
        identity = std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (model && !wasHeld)
        model->releaseItem(id);
    if (failure)
        std::rethrow_exception(failure);
    co_return identity;
}

} // namespace quillfern
