#pragma once

// The process out of file descriptors, as under a flood of connections or open files: the limit is
// lowered and every descriptor below it taken, but `spare` of them. Everything is given back when
// the value goes.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace quillfern::testing {

class DescriptorShortage {
public:
    explicit DescriptorShortage(int spare, rlim_t limit = 256)
    {
        if (::getrlimit(RLIMIT_NOFILE, &before_) != 0)
            return;
        rlimit lowered = before_;
        lowered.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        lowered_ = true;
        for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken_.push_back(descriptor);
        for (int i = 0; i < spare && !taken_.empty(); ++i) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    ~DescriptorShortage() { end(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // Whether the shortage holds (the limit could be lowered and something was taken).
    bool holds() const { return lowered_ && !taken_.empty(); }

    void end()
    {
        for (int descriptor : taken_)
            ::close(descriptor);
        taken_.clear();
        if (std::exchange(lowered_, false))
            ::setrlimit(RLIMIT_NOFILE, &before_);
    }

private:
    rlimit before_{};
    bool lowered_ = false;
    std::vector<int> taken_;
};

} // namespace quillfern::testing
