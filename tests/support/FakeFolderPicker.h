#pragma once

#include "platform/FolderPicker.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Answers with `answer` (none: the person cancelled) and records every request. `whileOpen` runs
// inside the call, as timers and other callers do in the live picker's nested event loop.
class FakeFolderPicker final : public FolderPicker {
public:
    std::optional<QUrl> chooseFolder(const Request& request) override
    {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        return answer;
    }

    std::optional<QUrl> answer;
    std::function<void()> whileOpen;
    std::vector<Request> requests;
};

} // namespace quillfern
