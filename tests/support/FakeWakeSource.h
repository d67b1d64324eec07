#pragma once

#include "platform/SystemWakeSource.h"

#include <QDBusConnection>

namespace quillfern {

// A wake source on no bus that wakes when the test says so.
class FakeWakeSource {
public:
    FakeWakeSource()
        : source_(QDBusConnection(QStringLiteral("quillfern-test-no-bus")))
    {
    }

    SystemWakeSource* source() { return &source_; }
    operator SystemWakeSource*() { return &source_; }

    void wake() { emit source_.didWake(); }

private:
    SystemWakeSource source_;
};

} // namespace quillfern
