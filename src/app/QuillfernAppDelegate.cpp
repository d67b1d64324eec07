#include "app/QuillfernAppDelegate.h"

#include "app/PendingConnections.h"
#include "app/QuitConfirmation.h"
#include "app/SoftwareUpdater.h"
#include "app/WindowOpener.h"
#include "model/AppModel.h"
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"
#include "platform/BundleInfo.h"
#include "platform/MainLoop.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "services/LiveLoginItemService.h"

#include <QApplication>
#include <QEvent>
#include <QTextStream>
#include <QWidget>

#include <utility>

namespace quillfern {

QuillfernAppDelegate::QuillfernAppDelegate(Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{
}

QuillfernAppDelegate::~QuillfernAppDelegate()
{
    if (confirmation_)
        confirmation_->deleteLater();
}

void QuillfernAppDelegate::applicationDidFinishLaunching()
{
    assertMainThread();
    if (const std::optional<QIcon> icon = BundleInfo::applicationIcon(environment_.bundleInfo))
        QApplication::setWindowIcon(*icon);
    // The autostart entry starts the program with the marker; no other launch carries it.
    const bool launchedAsLoginItem = environment_.arguments.contains(QString::fromLatin1(kLoginItemLaunchArgument));
    const QPointer<QuillfernAppDelegate> self(this);
    environment_.loop->post([self, launchedAsLoginItem] {
        if (self)
            self->completeLaunch(launchedAsLoginItem);
    });
    if (!watchingCloses_) {
        watchingCloses_ = true;
        qApp->installEventFilter(this);
    }
}

void QuillfernAppDelegate::completeLaunch(bool launchedAsLoginItem)
{
    assertMainThread();
    AppModel& model = *environment_.model;
    model.start();
    // The records may still be loading: what opens depends on the started model. The windows open
    // in a turn of their own, not in the one that takes a long list in and starts the model.
    const QPointer<QuillfernAppDelegate> self(this);
    model.afterStart([self, launchedAsLoginItem] {
        if (!self)
            return;
        self->environment_.loop->post([self, launchedAsLoginItem] {
            if (self)
                self->openLaunchWindows(launchedAsLoginItem);
        });
    });
}

void QuillfernAppDelegate::openLaunchWindows(bool launchedAsLoginItem)
{
    assertMainThread();
    AppModel& model = *environment_.model;
    // A launch at login with a folder chosen opens no window: the program waits in the tray. Where
    // the desktop has no tray at all, nothing would show that it runs: the Inbox opens then.
    const bool hasTray = !environment_.systemTrayAvailable || environment_.systemTrayAvailable();
    const bool opensInbox = !model.watchFolderURL() || !launchedAsLoginItem || !hasTray;
    if (opensInbox && !environment_.opener->window(ApplicationWindow::inbox)) {
        // Made on this turn, with every record listed, and shown on the next: the window's
        // making and its first layout and paint are each a turn of their own, not one long one.
        environment_.opener->prepare(ApplicationWindow::inbox);
        const QPointer<QuillfernAppDelegate> self(this);
        environment_.loop->post([self] {
            if (self && !self->quitting_)
                self->showLaunchWindows(true);
        });
        return;
    }
    showLaunchWindows(opensInbox);
}

void QuillfernAppDelegate::showLaunchWindows(bool opensInbox)
{
    assertMainThread();
    AppModel& model = *environment_.model;
    if (opensInbox)
        environment_.opener->openApplicationWindow(ApplicationWindow::inbox, WindowOpener::Request::program);
    if (model.shouldShowWelcome()) {
        // Marked first: quitting at once does not show it again at the next launch.
        model.markWelcomeSeen();
        environment_.opener->openApplicationWindow(ApplicationWindow::welcome, WindowOpener::Request::program);
    }
    environment_.updater->start();
}

void QuillfernAppDelegate::applicationShouldHandleReopen()
{
    assertMainThread();
    // Answered at once, acted on once the model has started: an Inbox opened on a list still
    // loading would first show the folder set-up.
    if (!environment_.model->didStart()) {
        const QPointer<QuillfernAppDelegate> self(this);
        environment_.model->afterStart([self] {
            if (self)
                self->applicationShouldHandleReopen();
        });
        return;
    }
    if (!hasVisibleApplicationWindow())
        environment_.opener->openApplicationWindow(ApplicationWindow::inbox);
    else
        applicationActivation().activate();
}

QuillfernAppDelegate::TerminateReply QuillfernAppDelegate::applicationShouldTerminate(std::optional<SystemQuitReason> reason)
{
    assertMainThread();
    if (quitting_)
        return TerminateReply::alreadyQuitting;
    const bool systemQuit = PendingConnections::isSystemQuit(reason);
    if (confirmation_) {
        if (!systemQuit) {
            applicationActivation().activate(confirmation_);
            return TerminateReply::asking;
        }
        // The system does not wait for an answer: the question goes, and so does the program. A
        // display that is gone took the question's window with it: nothing is asked of it.
        confirmation_->disconnect(this);
        if (reason != SystemQuitReason::displayClosed)
            confirmation_->close();
    }
    if (environment_.updater->isInstallingUpdate() || systemQuit || !environment_.model->pendingPromptCount()) {
        terminate();
        return TerminateReply::now;
    }
    const QPointer<QuillfernAppDelegate> self(this);
    // The number is what the next start offers again, the screenshots dismissed from the popup too.
    confirmQuit(environment_.model->waitingAtNextStartCount(), [self](bool quit) {
        if (self && quit)
            self->terminate();
    });
    return TerminateReply::asking;
}

void QuillfernAppDelegate::confirmQuit(std::int64_t waitingCount, std::function<void(bool quit)> done)
{
    assertMainThread();
    const ActivationPolicy prior = applicationActivation().policy();
    if (prior != ActivationPolicy::regular)
        applicationActivation().set(ActivationPolicy::regular);
    auto* confirmation = new QuitConfirmation(waitingCount);
    confirmation_ = confirmation;
    connect(confirmation, &QDialog::finished, this, [this, confirmation, prior, done = std::move(done)] {
        const bool quit = confirmation->choseQuit();
        confirmation_ = nullptr;
        if (!quit && prior != ActivationPolicy::regular && !hasVisibleApplicationWindow())
            applicationActivation().set(ActivationPolicy::accessory);
        done(quit);
    });
    // The question is about the screenshots still waiting: it follows their count, and once none
    // waits (the countdown decided the last) it has nothing left to ask, and the quit goes on as it
    // would have without a question.
    const auto follow = [this, confirmation] {
        if (environment_.model->pendingPromptCount()) {
            confirmation->setWaitingCount(environment_.model->waitingAtNextStartCount());
            return;
        }
        confirmation->closeAsNothingWaits();
    };
    connect(environment_.model, &AppModel::promptQueueChanged, confirmation, follow);
    connect(environment_.model, &AppModel::itemsChanged, confirmation, follow);
    confirmation->open();
    applicationActivation().activate(confirmation);
}

void QuillfernAppDelegate::sessionWillSave()
{
    assertMainThread();
    // A question left open would hold up the session manager; the person can quit again afterwards.
    if (confirmation_)
        confirmation_->close();
    environment_.model->flushPendingSave();
}

void QuillfernAppDelegate::applicationWillTerminate()
{
    assertMainThread();
    if (std::exchange(savedAtQuit_, true))
        return;
    // Waits for the writer; the windows are gone by now, so a failure is said where the program
    // was started from (a terminal, or the session's log).
    if (const std::optional<QString> failure = environment_.model->flushPendingSave()) {
        lostChangesAtQuit_ = true;
        //: Printed as Quillfern quits when its screenshot list couldn’t be written. %1 is the reason. Quillfern is the app name: don’t translate it.
        QTextStream(stderr) << localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t save its screenshot list (%1). Recent changes are lost."))
                                   .arg(*failure)
                            << Qt::endl;
    }
}

void QuillfernAppDelegate::windowWillClose(QWidget* window)
{
    assertMainThread();
    if (!window || !applicationWindowRegistry().contains(window))
        return;
    const QPointer<QuillfernAppDelegate> self(this);
    const QPointer<QWidget> closing(window);
    environment_.loop->post([self, closing] {
        if (self)
            self->leaveDockIfNoWindowRemains(closing);
    });
}

void QuillfernAppDelegate::leaveDockIfNoWindowRemains(QWidget* closingWindow)
{
    assertMainThread();
    for (const QWidget* window : applicationWindowRegistry().windows()) {
        if (window != closingWindow && window->isVisible())
            return;
    }
    applicationActivation().set(ActivationPolicy::accessory);
}

bool QuillfernAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            windowWillClose(widget);
    }
    return QObject::eventFilter(watched, event);
}

void QuillfernAppDelegate::terminate()
{
    quitting_ = true;
    applicationWillTerminate();
    environment_.quitApplication();
}

} // namespace quillfern
