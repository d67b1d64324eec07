#pragma once

// The write calls of a file system that lacks some of what a no-replace write prefers: unnamed
// temporaries (O_TMPFILE), renames that refuse to replace, hard links. Each refusal is the errno
// such file systems give.

#include "platform/NoReplaceWrite.h"

#include <cerrno>

namespace quillfern::testing {

struct WriteRefusals {
    bool anonymous = false;
    bool renameNoReplace = false;
    bool link = false;
};

inline NoReplaceWriteCalls writeCallsRefusing(WriteRefusals refused)
{
    NoReplaceWriteCalls calls = NoReplaceWriteCalls::live();
    if (refused.anonymous) {
        calls.openAnonymous = [](int) {
            errno = EOPNOTSUPP;
            return -1;
        };
    }
    if (refused.renameNoReplace) {
        calls.renameNoReplace = [](int, const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
    }
    if (refused.link) {
        calls.link = [](int, const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    }
    return calls;
}

} // namespace quillfern::testing
