/*
 * Tells whether the caller is on the application object's thread, and ends the program when code
 * meant only for the main thread runs elsewhere.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace quillfern {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void assertMainThread()
{
    if (!isMainThread()) {
        std::fputs("Quillfern: main-thread state touched from another thread\n", stderr);
        std::abort();
    }
}

} // namespace quillfern
