#pragma once

#include "app/QuitConfirmation.h"
#include "app/SystemQuitSources.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace quillfern {

class AppModel;
class MainLoop;
class SoftwareUpdater;
class WindowOpener;

// What happens at the program's turning points: what opens when launching has finished and when the
// model and the updater start, what another launch of the program does, whether a quit goes ahead or
// asks first, what is written before the process ends, and when the program goes back to running
// from its tray icon alone after a window closes. It owns no data. Main thread.
class QuillfernAppDelegate final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        AppModel* model = nullptr;
        WindowOpener* opener = nullptr;
        SoftwareUpdater* updater = nullptr;
        MainLoop* loop = nullptr;
        // The program's arguments: a launch at login carries the login-item marker.
        QStringList arguments;
        // Where the application icon's name comes from.
        QVariantMap bundleInfo;
        // Ends the event loop (QCoreApplication::quit in the program).
        std::function<void()> quitApplication;
        // Whether the desktop has a tray for the program's icon; none: it has.
        std::function<bool()> systemTrayAvailable;
    };

    // What a quit request came to.
    enum class TerminateReply {
        now,
        // The person is asked first; the answer decides later.
        asking,
        // The program is quitting already: nothing more happens.
        alreadyQuitting,
    };

    explicit QuillfernAppDelegate(Environment environment, QObject* parent = nullptr);
    ~QuillfernAppDelegate() override;

    // The icon, whether this launch came from the login-item mechanism, the watch on closing windows,
    // and the rest of the launch on the next loop turn.
    void applicationDidFinishLaunching();
    // The model starts (on its records, once they are loaded); then the Inbox opens unless this is a
    // launch at login with a folder chosen; on a first run the Welcome window opens in front of it,
    // marked seen first; then the updater starts.
    void completeLaunch(bool launchedAsLoginItem);

    // Another launch of the program: opens the Inbox when no window of the program is on screen,
    // else brings the one used last to the front.
    void applicationShouldHandleReopen();

    // A quit request: from the menus and keys (no reason), or from the system (its reason). Quits at
    // once when nothing waits for a decision, an update is being installed or the system quits;
    // otherwise asks. A request while the question is open raises it; a system quit closes it and
    // quits.
    TerminateReply applicationShouldTerminate(std::optional<SystemQuitReason> reason = std::nullopt);
    // Opens the quit question for `waitingCount` screenshots; `done(true)` when the person chose to
    // quit. The program has the regular policy while it is open; after Cancel it goes back to the
    // accessory policy when it had that before and no window of its own is on screen.
    void confirmQuit(std::int64_t waitingCount, std::function<void(bool quit)> done);
    // Writes a waiting save, or one that failed before, and waits for the writers (bounded); says on
    // the standard error when the records could not be saved. Runs as the program ends; running it
    // again does nothing more.
    void applicationWillTerminate();
    // The quit could write down neither the record file nor its journal: the process's exit
    // status says so.
    bool lostChangesAtQuit() const { return lostChangesAtQuit_; }
    // The session manager asks for a save, which does not end the session: the quit question closes
    // as if cancelled and a waiting save is written; the program goes on.
    void sessionWillSave();

    // A registered window is closing: on the next turn the program leaves the regular policy when no
    // other registered window is on screen.
    void windowWillClose(QWidget* window);
    void leaveDockIfNoWindowRemains(QWidget* closingWindow);

    // The open quit question, if any.
    QuitConfirmation* quitConfirmation() const { return confirmation_; }
    bool isQuitting() const { return quitting_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openLaunchWindows(bool launchedAsLoginItem);
    void showLaunchWindows(bool opensInbox);
    void terminate();

    Environment environment_;
    QPointer<QuitConfirmation> confirmation_;
    bool quitting_ = false;
    bool watchingCloses_ = false;
    bool savedAtQuit_ = false;
    bool lostChangesAtQuit_ = false;
};

} // namespace quillfern
