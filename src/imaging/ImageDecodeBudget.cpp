/*
 * Counts the bytes that decodes in flight have reserved, under one mutex. reserve blocks on a
 * condition variable until the request fits. Each Reservation's destructor gives its bytes back
 * and wakes every waiter to check again.
 */
#include "imaging/ImageDecodeBudget.h"

#include "platform/ImageFileChecks.h"

#include <algorithm>
#include <utility>

namespace quillfern {

ImageDecodeBudget::ImageDecodeBudget(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(capacity, 1))
{
}

ImageDecodeBudget& ImageDecodeBudget::shared()
{
    static ImageDecodeBudget budget(kImageAllocationLimitBytes);
    return budget;
}

ImageDecodeBudget::Reservation::Reservation(ImageDecodeBudget* budget, std::int64_t bytes)
    : budget_(budget)
    , bytes_(bytes)
{
}

ImageDecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr))
    , bytes_(std::exchange(other.bytes_, 0))
{
}

ImageDecodeBudget::Reservation::~Reservation()
{
    if (budget_)
        budget_->release(bytes_);
}

ImageDecodeBudget::Reservation ImageDecodeBudget::reserve(std::int64_t bytes)
{
    // A negative request counts as zero bytes.
    bytes = std::max<std::int64_t>(bytes, 0);
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Alone, any decode fits: the per-image limit was checked before.
    roomMade_.wait(lock, [&] { return inUse_ == 0 || inUse_ + bytes <= capacity_; });
    --waiting_;
    inUse_ += bytes;
    return Reservation(this, bytes);
}

void ImageDecodeBudget::release(std::int64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        inUse_ -= bytes;
    }
    roomMade_.notify_all();
}

std::int64_t ImageDecodeBudget::inUse() const
{
    const std::lock_guard lock(mutex_);
    return inUse_;
}

int ImageDecodeBudget::waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace quillfern
