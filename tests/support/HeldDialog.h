#pragma once

#include <QUrl>

#include <optional>
#include <utility>

namespace quillfern {

// What a fake file dialog answers: `answer` (none: the person cancels) at once, or, with `holds`,
// only when the test calls `close()`, as a dialog left open on the screen would.
template <typename Done>
struct HeldDialog {
    // Answers at once, or keeps `done` for close().
    void answerOrHold(Done done)
    {
        if (holds) {
            open = std::move(done);
            return;
        }
        done(answer);
    }

    // Answers the dialog held open with `answer`.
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
};

} // namespace quillfern
