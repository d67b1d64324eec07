#pragma once

#include <chrono>
#include <deque>
#include <utility>

namespace quillfern {

// Work other threads hand to the main thread in batches (posted work, finished jobs' results)
// runs in turns of about half a frame: once a turn has run that long, the rest of its batch is
// left for the next turn, so that the window's input, pings and paints come in between. Dozens
// of pieces of work posted together (a redraw, a save's next step, the popup's next card, a
// search's next stretch) would otherwise run back to back in one turn. A single piece is never cut.
inline constexpr std::chrono::milliseconds kMainThreadTurn{8};

using SteadyNow = std::chrono::steady_clock::time_point (*)();

// Runs `batch` from its front until it is empty or the turn is over; what is left stays in
// `batch`, in its order. `now` is read after each piece.
template <class Work>
void runTurn(std::deque<Work>& batch, SteadyNow now)
{
    const auto started = now();
    while (!batch.empty()) {
        Work work = std::move(batch.front());
        batch.pop_front();
        if (work)
            work();
        if (now() - started >= kMainThreadTurn)
            return;
    }
}

// What a turn left is put back ahead of what was handed over meanwhile.
template <class Work>
void putBackLeft(std::deque<Work>& pending, std::deque<Work>& left)
{
    pending.insert(pending.begin(), std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
    left.clear();
}

} // namespace quillfern
