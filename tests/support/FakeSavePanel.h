#pragma once

#include "platform/SavePanel.h"
#include "support/HeldDialog.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Answers with `answer` (none: the person cancels) and keeps every set-up it was asked for.
// `onRun` runs while the panel is "open", before it answers. With `holds`, the panel stays open
// until the test calls `close()`; opened again meanwhile, it first answers the open one with none,
// as the live panel does.
class FakeSavePanel final : public SavePanel, public HeldDialog<SavePanel::Done> {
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
        answerOrHold(std::move(done));
    }

    std::function<void(const Request&)> onRun;
    std::vector<Request> requests;
};

} // namespace quillfern
