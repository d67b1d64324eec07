#pragma once

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/PreferenceStore.h"
#include "platform/SoftwareUpdateComponent.h"
#include "platform/SoftwareUpdatePresenting.h"
#include "platform/UpdateFeedSource.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

// Our software-update component. It looks at the signed feed once a day while automatic checks
// are on, and whenever the person asks; it never downloads, installs or relaunches anything:
// - a newer build is offered with a question, and the only thing it can lead to is the feed's
//   download page opened in the browser;
// - a check the person asked for that finds nothing or fails says so in an alert; an automatic
//   one shows nothing;
// - every check the person asks for ends with the end-of-interaction notice, also one that joins
//   a running check and one that cannot start at all, so whatever the program lent for it on the
//   asking is given back.
// The schedule: a check is due at start and whenever there was none yet, a day has passed since
// the last, or the last lies in the future (the clock was set back); the next is armed on the main
// loop. Every finished check, by hand too, records its time. A scheduled check that falls while a
// check or its window is open waits a day. Main thread; its signals and notices come on the main
// thread.
class LiveSoftwareUpdateComponent final : public SoftwareUpdateComponent {
    Q_OBJECT
public:
    static constexpr const char* kAutomaticChecksKey = "quillfern.automatic-update-checks";
    // Wall-clock seconds since 1970 of the last finished check.
    static constexpr const char* kLastCheckKey = "quillfern.last-update-check";
    static constexpr Duration kCheckInterval = std::chrono::hours(24);

    struct Environment {
        MainLoop* mainLoop = nullptr;
        const Clock* clock = nullptr;
        PreferenceStore* preferences = nullptr;
        std::unique_ptr<UpdateFeedSource> feed;
        std::unique_ptr<SoftwareUpdatePresenting> presenter;
        // Opens a download page in the browser.
        std::function<void(const QUrl&)> openUrl;
        // The running program's version as people see it, and its build number.
        QString currentVersion;
        std::uint64_t currentBuild = 0;
    };

    // Main thread. Idle until start(); `delegate` outlives the component.
    LiveSoftwareUpdateComponent(Environment environment, Delegate& delegate, QObject* parent = nullptr);
    ~LiveSoftwareUpdateComponent() override;

    // Main thread. Starts the schedule once: checks now when a check is due, else arms the next.
    void start();

    bool isAvailable() const override { return isConfigured(); }
    void checkForUpdates() override;
    bool canCheckForUpdates() const override;
    // Off where no check can ever run, whatever the stored setting says.
    bool automaticallyChecksForUpdates() const override { return automatic_ && isConfigured(); }
    void setAutomaticallyChecksForUpdates(bool checks) override;

private:
    bool isConfigured() const;
    bool isBusy() const { return checking_ || interacting_; }
    std::optional<double> lastCheck() const;
    // How long until the next check is due; zero when it is due now.
    Duration untilDue() const;
    // Checks now when a check is due and can start, else arms the next one.
    void checkIfDue();
    void armNextCheck();
    void armAfter(Duration delay);
    void scheduledCheckFell();
    void startCheck();
    void finishCheck(UpdateFeedSource::Result result);
    void offer(const UpdateFeed& feed);
    void showAlert(const QString& title, const QString& message);
    void endInteraction();
    // Emits canCheckForUpdatesChanged when the value differs from the last one sent.
    void publishCanCheck();

    Environment environment_;
    Delegate& delegate_;
    bool automatic_ = true;
    bool started_ = false;
    bool checking_ = false;
    // The running check answers the person: it was asked for, or one asked for joined it.
    bool checkIsByHand_ = false;
    // A question or alert is open.
    bool interacting_ = false;
    bool publishedCanCheck_ = false;
    TimerHandle nextCheck_;
};

} // namespace quillfern
