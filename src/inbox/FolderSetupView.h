#pragma once

#include <QPointer>
#include <QWidget>

namespace quillfern {

class AppModel;

// The Inbox's first-run screen, shown while no folder is chosen and nothing is selected: an
// invitation to choose the folder the desktop's screenshot tool saves to. Main thread.
class FolderSetupView final : public QWidget {
    Q_OBJECT
public:
    explicit FolderSetupView(AppModel& model, QWidget* parent = nullptr);

private:
    QPointer<AppModel> model_;
};

} // namespace quillfern
