#pragma once

#include <QObject>

#include <functional>

namespace quillfern {

// What the menus and Settings show of software updates, and the commands they send. The updater
// fills it once it has started: before that both flags are false and there are no actions, so
// "Check for Updates…" is disabled and the Settings toggle shows off. Observable like the model:
// willChange() before every assignment, then the value, then its changed signal. Main thread.
class SoftwareUpdateModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable WRITE setAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates WRITE setCanCheckForUpdates NOTIFY
                   canCheckForUpdatesChanged)
    Q_PROPERTY(bool checksForUpdatesAutomatically READ checksForUpdatesAutomatically WRITE
                   setChecksForUpdatesAutomatically NOTIFY checksForUpdatesAutomaticallyChanged)
public:
    using Action = std::function<void()>;
    using SetAction = std::function<void(bool)>;

    explicit SoftwareUpdateModel(QObject* parent = nullptr);

    // The program's one model, made on first use.
    static SoftwareUpdateModel& shared();

    // Whether this copy looks for updates at all (a build that carries the feed's key); false until
    // the updater has started such a component. Settings offers the automatic toggle only then.
    bool isAvailable() const { return isAvailable_; }
    void setAvailable(bool available);
    // Whether a check can start now; "Check for Updates…" is enabled only while it is true.
    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    void setCanCheckForUpdates(bool canCheck);
    // Whether updates are looked for automatically; the Settings toggle.
    bool checksForUpdatesAutomatically() const { return checksForUpdatesAutomatically_; }
    void setChecksForUpdatesAutomatically(bool checks);

    // Starts a check the person asked for; none before the updater has started.
    const Action& checkForUpdatesAction() const { return checkForUpdatesAction_; }
    void setCheckForUpdatesAction(Action action);
    // Changes the automatic-check setting of the update component; none before the updater has started.
    const SetAction& setChecksForUpdatesAutomaticallyAction() const { return setChecksForUpdatesAutomaticallyAction_; }
    void setSetChecksForUpdatesAutomaticallyAction(SetAction action);

signals:
    void willChange();
    void isAvailableChanged();
    void canCheckForUpdatesChanged();
    void checksForUpdatesAutomaticallyChanged();

private:
    bool isAvailable_ = false;
    bool canCheckForUpdates_ = false;
    bool checksForUpdatesAutomatically_ = false;
    Action checkForUpdatesAction_;
    SetAction setChecksForUpdatesAutomaticallyAction_;
};

} // namespace quillfern
