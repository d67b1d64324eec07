#include "app/PendingConnections.h"

#include "services/CapturePromptPresenting.h"

namespace quillfern::PendingConnections {

std::shared_ptr<CapturePromptPresenting> makePromptPresenter()
{
    return nullptr;
}

QMainWindow* makeInboxWindow(AppModel& model)
{
    (void)model;
    return nullptr;
}

InboxMenus makeScreenshotCommands(QMainWindow& inbox, AppModel& model)
{
    (void)inbox;
    (void)model;
    return {};
}

bool isSidebarVisible(const QMainWindow& inbox)
{
    (void)inbox;
    return true;
}

void setSidebarVisible(QMainWindow& inbox, bool visible)
{
    (void)inbox;
    (void)visible;
}

QAction* makeReviewScreenshotAction(AppModel& model, QObject* parent)
{
    (void)model;
    (void)parent;
    return nullptr;
}

QWidget* makeSettingsContent(AppModel& model)
{
    (void)model;
    return nullptr;
}

void chooseWatchFolder(AppModel& model, AppModel::ErrorScope scope)
{
    (void)model;
    (void)scope;
}

bool isSystemQuit(const std::optional<SystemQuitReason>& reason)
{
    (void)reason;
    return false;
}

} // namespace quillfern::PendingConnections
