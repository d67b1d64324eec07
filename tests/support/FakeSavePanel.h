#pragma once

#include "platform/SavePanel.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Answers with `answer` (none: the person cancels) and keeps every set-up it was asked for.
// `onRun` runs while the panel is "open", before it answers. With `holds`, the panel stays open
// until the test calls `close()`; opened again meanwhile, it first answers the open one with none,
// as the live panel does.
class FakeSavePanel final : public SavePanel {
public:
    void run(const Request& request, Done done) override
    {
        if (Done replaced = std::move(open)) {
            open = nullptr;
            replaced(std::nullopt);
        }
        requests.push_back(request);
        if (onRun)
            onRun(request);
        if (holds) {
            open = std::move(done);
            return;
        }
        done(answer);
    }

    // Answers the panel held open with `answer`.
    void close()
    {
        Done done = std::move(open);
        open = nullptr;
        if (done)
            done(answer);
    }

    std::optional<QUrl> answer;
    bool holds = false;
    Done open;
    std::function<void(const Request&)> onRun;
    std::vector<Request> requests;
};

} // namespace quillfern
