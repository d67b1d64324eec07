#pragma once

#include "platform/UpdateFeed.h"

#include <functional>
#include <optional>

namespace quillfern {

// Where the software-update component gets the newest release from. Main thread.
class UpdateFeedSource {
public:
    struct Result {
        enum class Kind {
            verified,    // `feed` holds a feed whose signature held
            unreachable, // no usable answer: network, TLS, status, redirect, size or time
            refused,     // an answer that was not a feed signed by our key
        };
        Kind kind = Kind::unreachable;
        std::optional<UpdateFeed> feed;
        // Unreachable because the environment's proxy failed: that proxy, "host:port".
        QString proxy;
    };

    virtual ~UpdateFeedSource() = default;

    // False when the feed's address or key is unusable: then nothing is ever fetched.
    virtual bool isConfigured() const = 0;
    // Fetches and checks the feed; `done` gets the result on the main thread, never after the
    // source is gone. A source that is not configured answers unreachable without connecting.
    virtual void fetch(std::function<void(Result)> done) = 0;
};

} // namespace quillfern
