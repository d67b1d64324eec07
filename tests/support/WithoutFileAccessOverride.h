#pragma once

// Takes the calling thread's power to pass over file permissions (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) out of its effective set while the object lives, so that a test run as root
// meets permissions as a person does. Capabilities are per thread: work the test runs on other
// threads keeps them. `active()` is false where the change was refused.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillfern::testing {

class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileAccessOverride()
    {
        if (active_)
            (void)::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

} // namespace quillfern::testing
