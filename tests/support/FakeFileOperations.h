#pragma once

#include "services/FileOperations.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Records every call; each operation runs its hook when set (to throw, or to touch real files),
// else succeeds. trashItem answers `trashedUrl` (or none) unless its hook answers.
class FakeFileOperations final : public FileOperations {
public:
    struct Call {
        enum class Kind { trash, restore, move, remove };
        Kind kind;
        QUrl url;
        QUrl destination;

        friend bool operator==(const Call&, const Call&) = default;
    };

    std::optional<QUrl> trashItem(const QUrl& url) override
    {
        calls.push_back({Call::Kind::trash, url, {}});
        if (onTrash)
            return onTrash(url);
        return trashedUrl;
    }
    // Recorded as a trash call whose destination is the original it stands for.
    std::optional<QUrl> trashItemAs(const QUrl& url, const QUrl& original) override
    {
        calls.push_back({Call::Kind::trash, url, original});
        if (onTrash)
            return onTrash(url);
        return trashedUrl;
    }
    void restoreFromTrash(const QUrl& trashed, const QUrl& destination) override
    {
        calls.push_back({Call::Kind::restore, trashed, destination});
        if (onRestore)
            onRestore(trashed, destination);
    }
    void moveItem(const QUrl& source, const QUrl& destination) override
    {
        calls.push_back({Call::Kind::move, source, destination});
        if (onMove)
            onMove(source, destination);
    }
    void removeItem(const QUrl& url) override
    {
        calls.push_back({Call::Kind::remove, url, {}});
        if (onRemove)
            onRemove(url);
    }

    std::vector<Call> calls;
    std::optional<QUrl> trashedUrl;
    std::function<std::optional<QUrl>(const QUrl&)> onTrash;
    std::function<void(const QUrl&, const QUrl&)> onRestore;
    std::function<void(const QUrl&, const QUrl&)> onMove;
    std::function<void(const QUrl&)> onRemove;
};

} // namespace quillfern
