#include "app/PendingConnections.h"

#include "app/SettingsView.h"
#include "inbox/ContentView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxSidebar.h"
#include "inbox/ScreenshotCommands.h"
#include "model/QuitEvent.h"
#include "platform/Pasteboard.h"
#include "popup/CapturePromptEnvironment.h"
#include "popup/CapturePromptPanelController.h"
#include "services/CapturePromptPresenting.h"

#include <QMenuBar>

namespace quillfern::PendingConnections {

namespace {

// The system clipboard, one for every Inbox window and the tray's commands.
std::shared_ptr<Pasteboard> livePasteboard()
{
    static const std::shared_ptr<Pasteboard> pasteboard = std::make_shared<LivePasteboard>();
    return pasteboard;
}

} // namespace

std::shared_ptr<CapturePromptPresenting> makePromptPresenter(Clock& clock, MainLoop& loop, BackgroundRunner& runner)
{
    return std::make_shared<CapturePromptPanelController>(CapturePromptEnvironment::live(clock, loop, runner));
}

QMainWindow* makeInboxWindow(AppModel& model)
{
    auto presentation = std::make_shared<InboxPresentation>(*model.runtime().loop);
    return new ContentView(model, std::move(presentation), livePasteboard());
}

InboxMenus makeScreenshotCommands(QMainWindow& inbox, AppModel& model)
{
    (void)model;
    // The Inbox window made its commands with its own menu bar; the shell's menu bar takes the
    // same menus over, so their actions and keys stay the window's.
    const auto* content = qobject_cast<ContentView*>(&inbox);
    if (!content || !content->commands())
        return {};
    return {content->commands()->editMenu(), content->commands()->screenshotMenu()};
}

bool isSidebarVisible(const QMainWindow& inbox)
{
    const auto* content = qobject_cast<const ContentView*>(&inbox);
    // Asked of the widget itself, so a window that is not shown yet answers too.
    return !content || !content->sidebar()->isHidden();
}

void setSidebarVisible(QMainWindow& inbox, bool visible)
{
    if (auto* content = qobject_cast<ContentView*>(&inbox))
        content->sidebar()->setVisible(visible);
}

QAction* makeReviewScreenshotAction(AppModel& model, QObject* parent)
{
    // The Inbox's commands without a window of their own: only their review item is used, with its
    // title, key and enabled state kept up to date as in the Inbox.
    auto* commands = new ScreenshotCommands(model, [] { return std::shared_ptr<InboxPresentation>(); },
                                            InboxServices::live(livePasteboard()), parent);
    return commands->reviewAction();
}

QWidget* makeSettingsContent(AppModel& model)
{
    auto* frame = new QWidget;
    SettingsView::host(frame, model);
    return frame;
}

void chooseWatchFolder(AppModel& model, AppModel::ErrorScope scope, std::function<void()> closed)
{
    model.chooseWatchFolder(std::nullopt, scope, std::move(closed));
}

bool isSystemQuit(const std::optional<SystemQuitReason>& reason)
{
    return isSystemQuitEvent(reason ? QuitEvent::sessionEnding() : QuitEvent::personQuitting());
}

} // namespace quillfern::PendingConnections
