#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace quillfern {

// One list of calls that several fakes write to, so a test can check the order of calls across
// services. A fake whose `log` is null logs nothing. Fakes may be called on a live runner's
// workers too (a look at the screenshot folder while the window's thread notes its own calls): a
// note is taken under the log's lock. The test reads `calls` once the workers are quiet.
struct CallLog {
    QStringList calls;
    std::mutex mutex;

    static void note(CallLog* log, const char* call)
    {
        if (!log)
            return;
        const std::lock_guard lock(log->mutex);
        log->calls.append(QString::fromLatin1(call));
    }
};

} // namespace quillfern
