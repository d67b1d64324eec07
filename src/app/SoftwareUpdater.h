#pragma once

#include "app/SoftwareUpdateModel.h"

#include <QObject>

namespace quillfern {

// The program's side of the software-update component: it starts the component once launching has
// finished, mirrors the component's two flags into a SoftwareUpdateModel, forwards the person's
// commands, lends the regular policy to the component's windows and notes when an update is being
// installed, so that quitting then is not held up by the quit confirmation. Main thread.
//
// Declared here with what launching and quitting need; the component's own work lands with the
// software-update work: until then start() only notes that it ran and no update is ever installed.
class SoftwareUpdater final : public QObject {
    Q_OBJECT
public:
    explicit SoftwareUpdater(SoftwareUpdateModel& model, QObject* parent = nullptr);

    // The program's updater over SoftwareUpdateModel::shared(), made on first use.
    static SoftwareUpdater& shared();

    // Starts the component, once per process.
    void start();
    bool hasStarted() const { return started_; }

    // From the component's notice that it will relaunch the program to install an update until an
    // update attempt is aborted.
    bool isInstallingUpdate() const { return isInstallingUpdate_; }

    SoftwareUpdateModel& model() const { return model_; }

private:
    SoftwareUpdateModel& model_;
    bool started_ = false;
    bool isInstallingUpdate_ = false;
};

} // namespace quillfern
