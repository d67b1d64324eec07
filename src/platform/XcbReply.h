#pragma once

#include <cstdlib>
#include <memory>

namespace quillfern {

// What xcb hands back (replies, errors, events, lists) is the caller's to free with free().
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};

template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace quillfern
