#pragma once

#include <QString>
#include <QStringList>

namespace quillfern {

// One list of calls that several fakes write to, so a test can check the order of calls across
// services. A fake whose `log` is null logs nothing.
struct CallLog {
    QStringList calls;

    static void note(CallLog* log, const char* call)
    {
        if (log)
            log->calls.append(QString::fromLatin1(call));
    }
};

} // namespace quillfern
