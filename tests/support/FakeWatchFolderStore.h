#pragma once

#include "support/CallLog.h"
#include "watcher/WatchFolderStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class FakeWatchFolderStore final : public WatchFolderStore {
public:
    std::optional<QUrl> loadFolder() override
    {
        ++loads;
        CallLog::note(log, "watchFolderStore.loadFolder");
        return folder;
    }
    void saveFolder(const QUrl& chosen) override
    {
        CallLog::note(log, "watchFolderStore.saveFolder");
        if (onSave)
            onSave(chosen); // may throw
        saved.push_back(chosen);
        folder = chosen;
    }

    std::optional<QUrl> folder;
    std::vector<QUrl> saved;
    std::function<void(const QUrl&)> onSave;
    int loads = 0;
    CallLog* log = nullptr;
};

} // namespace quillfern
