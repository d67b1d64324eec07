#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

namespace quillfern {

// Turns for thumbnail decodes: at most a fixed number run at once, which bounds their memory.
// - A load stopped while it waits for its turn leaves at once, never holding a worker until a
//   decode somewhere else ends.
// - A freed turn goes to the newest waiting load first: a person walking a list waits for the
//   image they stopped at, not behind the ones they passed over.
// Safe from any thread; a wait blocks the calling worker only.
class DecodeSlots {
public:
    explicit DecodeSlots(int count);

    // The process's four turns: a decode of a 5K PNG takes about 59 MB.
    static DecodeSlots& shared();

    // Holds its turn until it goes.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

    private:
        friend class DecodeSlots;
        explicit Slot(DecodeSlots* owner) : slots_(owner) {}

        DecodeSlots* slots_;
    };

    // Waits for a turn; none once `stop` is requested, before or during the wait.
    std::optional<Slot> acquire(std::stop_token stop);

    // Loads waiting for a turn now.
    int waiting() const;

private:
    void release();

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int free_;
    std::uint64_t lastTicket_ = 0;
    std::set<std::uint64_t> waiting_; // tickets; the largest is the newest
};

} // namespace quillfern
