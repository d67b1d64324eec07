#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace quillfern {

// Steps on records' files that must never overlap on one record (two renames of one file racing on
// a worker), each started in the order asked: a step waits while a step asked before it holds, or
// waits for, any of its records. Steps on other records go on meanwhile. A step holds its records
// from its start until `done` is called for it. A start may let the owner of this object go: the
// steps left then start no more. Main thread only.
class RecordTurns {
public:
    using Start = std::function<void()>;

    RecordTurns() = default;
    ~RecordTurns() { state_->gone = true; }
    RecordTurns(const RecordTurns&) = delete;
    RecordTurns& operator=(const RecordTurns&) = delete;

    // Starts the step now (within this call) when none of its records is held or waited for.
    void ask(QSet<QUuid> ids, Start start)
    {
        state_->waiting.push_back({std::move(ids), std::move(start)});
        startReady(state_);
    }
    // The step that held `ids` has ended; the steps that waited for them start, in order.
    void done(const QSet<QUuid>& ids)
    {
        state_->held.subtract(ids);
        startReady(state_);
    }
    // A step holds the record now or waits for it.
    bool isBusy(const QUuid& id) const
    {
        if (state_->held.contains(id))
            return true;
        for (const Waiting& step : state_->waiting) {
            if (step.ids.contains(id))
                return true;
        }
        return false;
    }

private:
    struct Waiting {
        QSet<QUuid> ids;
        Start start;
    };

    struct State {
        QSet<QUuid> held;
        std::list<Waiting> waiting;
        bool starting = false;
        bool again = false;
        bool gone = false;
    };

    static void startReady(const std::shared_ptr<State>& state)
    {
        // A step may end within its own start (nothing to do): that ending starts the next ones
        // from this loop, not from a call nested in it.
        if (state->starting) {
            state->again = true;
            return;
        }
        // Kept while the loop runs: a start may let this object go.
        const std::shared_ptr<State> kept = state;
        kept->starting = true;
        do {
            kept->again = false;
            QSet<QUuid> claimed = kept->held;
            for (auto step = kept->waiting.begin(); step != kept->waiting.end(); ++step) {
                if (step->ids.intersects(claimed)) {
                    // Later steps on these records wait behind this one.
                    claimed.unite(step->ids);
                    continue;
                }
                kept->held.unite(step->ids);
                const Start start = std::move(step->start);
                kept->waiting.erase(step);
                start();
                kept->again = !kept->gone;
                break;
            }
        } while (kept->again);
        kept->starting = false;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quillfern
