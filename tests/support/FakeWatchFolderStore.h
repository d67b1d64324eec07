/*
 * A watch-folder store in memory: loadFolder counts loads and answers folder, saveFolder makes the
 * chosen folder the one loaded next, and recordedFolder answers recorded, which saving leaves
 * alone.
 */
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
        // Runs before the save is kept, so a throw leaves saved and folder unchanged, though the
        // call is already logged.
        if (onSave)
            onSave(chosen); // may throw
        saved.push_back(chosen);
        folder = chosen;
    }

    std::optional<QUrl> recordedFolder() override { return recorded; }

    std::optional<QUrl> folder;
    // Where the stored reference says the folder was chosen; none: not recorded.
    std::optional<QUrl> recorded;
    std::vector<QUrl> saved;
    std::function<void(const QUrl&)> onSave;
    int loads = 0;
    CallLog* log = nullptr;
};

} // namespace quillfern
