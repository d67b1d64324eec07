#pragma once

#include "platform/FolderEventSource.h"

#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// A folder event source the test drives: it records each open and delivers events on demand.
class FakeFolderEventSource final : public FolderEventSource {
public:
    OpenResult open(const QString& folderPath, Handler handler) override
    {
        ++openCount;
        openedPaths.push_back(folderPath);
        if (failWith != 0)
            return OpenResult{nullptr, failWith};
        auto state = std::make_shared<State>();
        state->handler = std::move(handler);
        current_ = state;
        return OpenResult{std::make_unique<Watch>(state), 0};
    }

    bool isOpen() const { return current_.lock() != nullptr; }

    // Delivers to the open watch, if any.
    void deliver(FolderEvents events)
    {
        if (auto state = current_.lock()) {
            const Handler handler = state->handler;
            handler(events);
        }
    }
    void deliverChange() { deliver(FolderEvents{true, false, false, false}); }
    // A change the kernel holds for the open watch, not read by the main loop yet: the watch's
    // deliverQueued takes it.
    void holdChange()
    {
        if (auto state = current_.lock())
            state->held = true;
    }

    int failWith = 0;
    int openCount = 0;
    std::vector<QString> openedPaths;

private:
    struct State {
        Handler handler;
        bool held = false;
    };
    struct Watch final : FolderWatch {
        explicit Watch(std::shared_ptr<State> s)
            : state(std::move(s))
        {
        }
        void deliverQueued() override
        {
            if (!std::exchange(state->held, false))
                return;
            const Handler handler = state->handler;
            handler(FolderEvents{true, false, false, false});
        }
        std::shared_ptr<State> state;
    };
    std::weak_ptr<State> current_;
};

} // namespace quillfern
