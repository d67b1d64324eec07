#pragma once

#include "platform/ActivationPolicy.h"
#include "platform/LiveApplicationActivation.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quillfern {

// The application's activation as a test sees it: every switch of the policy and every activation
// is recorded ("regular", "accessory", "activate <object name>"; "activate" alone for the front
// window), and activation still shows and focuses the window as the live one does. While it exists
// it is the process's activation; the one it replaced comes back when it goes.
class RecordingActivation final : public ApplicationActivation {
public:
    RecordingActivation()
        : previous_(setApplicationActivation(this))
    {
    }
    ~RecordingActivation() override { setApplicationActivation(previous_); }
    RecordingActivation(const RecordingActivation&) = delete;
    RecordingActivation& operator=(const RecordingActivation&) = delete;

    ActivationPolicy policy() const override { return current; }
    void set(ActivationPolicy policy) override
    {
        calls.append(policy == ActivationPolicy::regular ? QStringLiteral("regular") : QStringLiteral("accessory"));
        current = policy;
    }
    // Recorded as an activation too, and in `unrequested`.
    void activateUnrequested(QWidget* window) override
    {
        unrequested.append(window);
        activate(window);
    }
    void activate(QWidget* window = nullptr) override
    {
        calls.append(window ? QStringLiteral("activate ") + window->objectName() : QStringLiteral("activate"));
        activated.append(window);
        live_.activate(window);
    }

    ActivationPolicy current = ActivationPolicy::accessory;
    QStringList calls;
    QList<QPointer<QWidget>> activated;
    // The windows activated as the program's own request, not the person's at that moment.
    QList<QPointer<QWidget>> unrequested;

private:
    ApplicationActivation* previous_;
    LiveApplicationActivation live_{nullptr};
};

} // namespace quillfern
