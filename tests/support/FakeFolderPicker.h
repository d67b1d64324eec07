#pragma once

#include "platform/FolderPicker.h"
#include "support/HeldDialog.h"

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Answers with `answer` (none: the person cancelled) and records every request. `whileOpen` runs
// while the picker is open, before it answers, as timers and other callers may while the live one
// is on screen. With `holds`, the picker stays open until the test calls `close()`.
class FakeFolderPicker final : public FolderPicker, public HeldDialog<FolderPicker::Done> {
public:
    void chooseFolder(const Request& request, Done done) override
    {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        answerOrHold(std::move(done));
    }

    std::function<void()> whileOpen;
    std::vector<Request> requests;
};

} // namespace quillfern
