#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillfern {

// The memory that image decodes in flight may take together. Each decode reserves the bytes of the
// pixels it makes before it starts and gives them back when it ends; one that does not fit waits
// for room (a decode larger than the whole budget waits until no other holds any). Four legal
// 15000 x 15000 screenshots decoded at once would otherwise each take the per-image limit.
// Safe from any thread; a wait blocks the calling worker, never the main thread's work.
class ImageDecodeBudget {
public:
    explicit ImageDecodeBudget(std::int64_t capacity);

    // The process's budget: the per-image allocation limit, shared by every decode.
    static ImageDecodeBudget& shared();

    // Holds its bytes until it goes.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

    private:
        friend class ImageDecodeBudget;
        Reservation(ImageDecodeBudget* budget, std::int64_t bytes);

        ImageDecodeBudget* budget_;
        std::int64_t bytes_;
    };

    // Waits until `bytes` fit.
    Reservation reserve(std::int64_t bytes);

    std::int64_t inUse() const;
    // Decodes waiting for room now.
    int waiting() const;

private:
    void release(std::int64_t bytes);

    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable roomMade_;
    std::int64_t inUse_ = 0;
    int waiting_ = 0;
};

} // namespace quillfern
