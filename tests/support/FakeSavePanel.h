#pragma once

#include "platform/SavePanel.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Answers with `answer` (none: the person cancels) and keeps every set-up it was asked for.
// `onRun` runs while the panel is "open", before it answers.
class FakeSavePanel final : public SavePanel {
public:
    std::optional<QUrl> run(const Request& request) override
    {
        requests.push_back(request);
        if (onRun)
            onRun(request);
        return answer;
    }

    std::optional<QUrl> answer;
    std::function<void(const Request&)> onRun;
    std::vector<Request> requests;
};

} // namespace quillfern
