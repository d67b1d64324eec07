#include "app/QuillfernApp.h"

#include "app/PendingConnections.h"
#include "app/QuillfernAppDelegate.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterLiveFactory.h"
#include "app/SystemQuitSources.h"
#include "imaging/LiveDependencies.h"
#include "model/AppModel.h"
#include "platform/BoundedHttpClient.h"
#include "platform/BundleInfo.h"
#include "platform/FileBrowserDialog.h"
#include "platform/FocusedButton.h"
#include "platform/HeldKeys.h"
#include "platform/ImageFileChecks.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/LiveApplicationActivation.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/Localization.h"
#include "platform/PrivateFiles.h"
#include "platform/SingleInstance.h"
#include "platform/StandardIconStyle.h"
#include "platform/SystemEvents.h"
#include "platform/SystemWakeSource.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkersAtExit.h"
#include "platform/X11WindowSystem.h"
#include "services/CapturePromptPresenting.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveLoginItemService.h"

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace quillfern {

namespace {

void report(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
}

// How long the end of the process waits for work still running on a worker once the records and
// preferences are written: a file step finishes well within it; what outlasts it is a text
// recognition or a decode whose result would be thrown away.
constexpr std::chrono::milliseconds kWorkAtExitLimit{500};

// The exit status of a quit that lost changes to the records.
constexpr int kLostChangesStatus = 3;

// The status a quit ends with: `status`, unless neither the record file nor its journal could take
// the last changes, which whoever started the program (a service manager, the session) learns too.
int statusAfterQuit(const QuillfernAppDelegate& delegate, int status)
{
    return delegate.lostChangesAtQuit() ? kLostChangesStatus : status;
}

// The model on the live services, made once: the live dependencies with the popup's presenter.
std::unique_ptr<AppModel> makeLiveModel(std::shared_ptr<PreferenceStore> preferences)
{
    static LiveClock clock;
    AppModelDependencies dependencies = liveDependencies(std::move(preferences));
    // One clock for the dependencies' `now` and for everything the model times.
    dependencies.now = [] { return clock.now(); };
    dependencies.promptPresenter = PendingConnections::makePromptPresenter(clock, LiveMainLoop::shared(), LiveBackgroundRunner::shared());
    const AppModel::Runtime runtime = AppModel::Runtime::live(clock);
    // Earlier versions made the record list, its copies and the preferences readable by others:
    // once per start, on a worker, the program's own files there are made owner-only.
    LiveBackgroundRunner::shared().submit(
        [data = QFileInfo(dependencies.recordStore->filePath()).absolutePath(),
         config = QFileInfo(JsonPreferenceStore::defaultFilePath()).absolutePath()](std::stop_token)
            -> BackgroundRunner::Completion {
            tightenProgramFiles(data, config);
            return {};
        },
        {});
    // The record file is read on a worker: the event loop answers a relaunch meanwhile.
    return std::make_unique<AppModel>(std::move(dependencies), runtime, nullptr, AppModel::RecordLoading::inBackground);
}

// Ends the process once the quit has written the records and preferences.
[[noreturn]] void endProcess(SingleInstance& instance, std::unique_ptr<QLockFile>& lockUntilExit, int status)
{
    // No worker may go on waiting for a server.
    BoundedHttpClient::abortAll();
    lockUntilExit = instance.stopListeningKeepingLock();
    // Records and preferences are on disk (applicationWillTerminate). Tesseract's page layout
    // cannot be interrupted and may take half a minute on a large screen, and a folder listing on
    // a share whose server has stopped never returns: rather than joining a thread busy with
    // either, the process ends without destroying what that thread still uses. Nor is the model
    // freed, whose record list, indexes and search index take seconds to give back at 100,000
    // records: the process's end gives back all of it at once.
    (void)workersEndedForExit(LiveBackgroundRunner::shared(), FileBrowserDialog::listingPool(), kWorkAtExitLimit);
    std::fflush(nullptr);
    // Unlocked only now, so that a launch waiting for this copy starts once it has ended.
    lockUntilExit.reset();
    ::_exit(status);
}

} // namespace

void QuillfernApp::configureApplication()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Quillfern"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillfern"));
    StandardIconStyle::install();
    // Held keys act once in every window, the questions too.
    guardHeldKeys();
    // And in every dialog, Return presses the button that shows the focus.
    focusedButtonTakesReturnInDialogs();
}

int QuillfernApp::main(int argc, char** argv, UpdateFeedSettings updateFeed)
{
    // Before anything else, so that a signal during start-up waits to be handled in order.
    const bool handlersInstalled = TerminationSignals::installHandlers();

    // The single-instance lock, once the event loop has ended: held until the process ends, so
    // that a launch meanwhile finds this copy instead of starting a second one.
    std::unique_ptr<QLockFile> lockUntilExit;
    QApplication application(argc, argv);
    // The main loop before the worker pool: the application object destroys both in the reverse
    // order of making, and the pool's work cut short at quit (a text reading) still tells the
    // tasks waiting for it through the loop as it goes.
    (void)LiveMainLoop::shared();
    configureApplication();
    // The preference file is read on a worker while the rest of the start goes on; the model
    // waits for it only if it is not read by the time the model is made.
    auto preferences =
        std::make_shared<JsonPreferenceStore>(JsonPreferenceStore::defaultFilePath(),
                                              &LiveBackgroundRunner::shared().lane(LiveBackgroundRunner::Lane::writer));
    installTranslations();
    applyImageAllocationLimit();
    if (!handlersInstalled)
        report(QStringLiteral("Quillfern: termination signals cannot be handled; a pending save may be lost when the program is stopped."));

    const QStringList arguments = QCoreApplication::arguments();
    const bool launchedAtLogin = arguments.contains(QString::fromLatin1(kLoginItemLaunchArgument));
    SingleInstance instance(SingleInstance::liveLockFilePath(), SingleInstance::liveRuntimeFolder());
    switch (instance.claim(!launchedAtLogin)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::notResponding:
        //: Printed when Quillfern is started while another copy of it runs but does not answer. Quillfern is the app name: don’t translate it.
        report(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern is already running but isn’t responding.")));
        return 1;
    case SingleInstance::Outcome::unreachable:
        //: Printed when Quillfern is started while another copy of it runs that this launch cannot contact. %@ says why, in technical terms. Quillfern is the app name: don’t translate it.
        report(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern is already running, but this launch can’t reach it: %@."),
                         {instance.problem()}));
        return 1;
    case SingleInstance::Outcome::lockUnavailable:
    case SingleInstance::Outcome::first:
        if (!instance.problem().isEmpty())
            report(QStringLiteral("Quillfern: ") + instance.problem() + QStringLiteral("; running without the guard against a second copy."));
        break;
    }

    X11WindowSystem windows;
    LiveApplicationActivation activation(&windows);
    setApplicationActivation(&activation);

    const std::unique_ptr<AppModel> model = makeLiveModel(std::move(preferences));
    // The update component keeps its two preferences in the model's store: one store per file.
    SoftwareUpdater::configureShared(
        liveSoftwareUpdateComponentFactory(model->dependencies().defaults, BundleInfo::main(), std::move(updateFeed)));
    int status = 0;
    {
        QuillfernApp app({model.get(), &LiveMainLoop::shared(), &SoftwareUpdater::shared(), &SoftwareUpdateModel::shared(),
                          arguments, BundleInfo::main(),
                          [&instance] {
                              // The quit is decided and the records written: a launch from now on
                              // waits for this copy to end and starts anew, rather than asking
                              // it to reopen a window it is about to close.
                              instance.stopListening();
                              // Ends the loop without closing the windows first, as quit() does:
                              // closing the Inbox deletes it, its list of 100,000 rows with it,
                              // which took half a second of a logout's time; the process's end
                              // gives it all back at once.
                              QCoreApplication::exit(0);
                          },
                          PendingConnections::makeInboxWindow, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }});
        QuillfernAppDelegate& delegate = app.appDelegate();
        QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                         &QuillfernAppDelegate::applicationShouldHandleReopen);
        TerminationSignals terminationSignals;
        SystemQuitSources systemQuits(terminationSignals, SystemEvents::shared());
        QObject::connect(&systemQuits, &SystemQuitSources::quitRequested, &delegate, [&](SystemQuitReason reason) {
            delegate.applicationShouldTerminate(reason);
            if (reason != SystemQuitReason::displayClosed)
                return;
            // Without its display the event loop cannot go on (and Qt would end the process at
            // its next look at the connection, destroying what the workers still use): the quit has
            // written what it had, and the process ends here, as it does after the loop. A quit
            // that kept everything ends with 0, as a logout's does: the session is over, and a
            // service manager told of a failure would only start the program again without one.
            report(QStringLiteral("Quillfern: the connection to the display closed; quitting."));
            endProcess(instance, lockUntilExit, statusAfterQuit(delegate, 0));
        });
        QObject::connect(&systemQuits, &SystemQuitSources::sessionSaveRequested, &delegate,
                         &QuillfernAppDelegate::sessionWillSave);
        // However the loop ends, a waiting save is written.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                         &QuillfernAppDelegate::applicationWillTerminate);
        delegate.applicationDidFinishLaunching();
        status = statusAfterQuit(delegate, QApplication::exec());
        endProcess(instance, lockUntilExit, status);
    }
    return status;
}

} // namespace quillfern
