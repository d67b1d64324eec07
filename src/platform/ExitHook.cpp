#include "platform/ExitHook.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace quillfern::ExitHook {

namespace {

// Made on the heap and never freed: an object with a destructor would be one more thing exit()
// takes apart before the hook has run.
std::atomic<std::function<void()>*> installed{nullptr};
std::atomic<std::thread::id> mainThread{};

extern "C" void runInstalledHook()
{
    // Another thread's exit() is not the event loop's: it goes on as it would.
    if (std::this_thread::get_id() != mainThread.load())
        return;
    std::function<void()>* hook = installed.exchange(nullptr);
    if (hook && *hook)
        (*hook)();
}

// Set once, before the handler is installed, and never freed: see `installed`.
const QByteArray* warningAnnouncement = nullptr;
QtMessageHandler handlerBefore = nullptr;

void runOnAnnouncement(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (handlerBefore)
        handlerBefore(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtWarningMsg && warningAnnouncement && message.startsWith(QLatin1String(*warningAnnouncement)))
        runInstalledHook();
}

} // namespace

void runWhenWarned(const char* announcement)
{
    if (warningAnnouncement)
        return;
    warningAnnouncement = new QByteArray(announcement);
    handlerBefore = qInstallMessageHandler(runOnAnnouncement);
}

void set(std::function<void()> hook)
{
    mainThread.store(std::this_thread::get_id());
    delete installed.exchange(hook ? new std::function<void()>(std::move(hook)) : nullptr);
}

void runFirst()
{
    // Fails only when memory for the entry cannot be had: the hook then runs where it stood.
    (void)std::atexit(runInstalledHook);
}

} // namespace quillfern::ExitHook
