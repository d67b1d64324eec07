#pragma once

#include "model/AppModel.h"
#include "services/SecurityScopeAccess.h"

#include <functional>

namespace quillfern {

// What a step on a record's file read of it once done: its identity, and a bookmark of it (none
// when none could be made), made in the same step so that the window's thread never waits on it.
struct SteppedFile {
    std::optional<FileIdentity> identity;
    std::optional<QByteArray> bookmark;
};

// The identity and bookmark of `url`, on a worker, with the model's own services.
inline SteppedFile readSteppedFile(const QUrl& url,
                                   const std::function<std::optional<FileIdentity>(const QUrl&)>& identityOf,
                                   SecurityScopeAccess* scope)
{
    SteppedFile read;
    read.identity = identityOf ? identityOf(url) : std::nullopt;
    try {
        if (scope)
            read.bookmark = scope->makeBookmark(url);
    } catch (...) {
        // None: the record keeps the bookmark it has.
    }
    return read;
}

// A step on a record's file at `file` (a replacement, a move), run on the background runner in the
// line of the file's volume while the record is held: neither the Trash, the expiry nor
// reconciliation acts on it meanwhile. Gives what the step read, or rethrows its failure once the
// hold is released. A hold the record had before stays. The caller checks the model again after it.
inline Task<SteppedFile> heldFileStep(QPointer<AppModel> model, QUuid id, QUrl file, std::function<SteppedFile(std::stop_token)> step)
{
    const bool wasHeld = model->protectedItems().contains(id);
    model->protectItem(id);
    SteppedFile read;
    std::exception_ptr failure;
    // Found in a statement of its own: a temporary in the same expression as a co_await is one
    // the compiler may free twice.
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    BackgroundRunner& line = model->runtime().runner->forVolumeOf(path);
    try {
        SteppedFile stepped = co_await inBackground(line, step);
        read = std::move(stepped);
    } catch (...) {
        failure = std::current_exception();
    }
    if (model && !wasHeld)
        model->releaseItem(id);
    if (failure)
        std::rethrow_exception(failure);
    co_return read;
}

} // namespace quillfern
