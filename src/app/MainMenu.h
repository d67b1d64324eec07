#pragma once

class QMainWindow;

namespace quillfern {

class AppModel;
class SoftwareUpdateModel;
struct ShellCommands;

// Gives the Inbox window the program's menu bar, in this order:
//   Quillfern: About Quillfern, Check for Updates…, Settings… (Ctrl+,), Quit Quillfern (Ctrl+Q);
//   File: Close (Ctrl+W), and no Save;
//   Edit: the Inbox's own;
//   View: Hide Sidebar / Show Sidebar (Super+Ctrl+S);
//   Screenshot: the Inbox's own;
//   Help: Quillfern Help (F1), then the Help commands.
// Titles and enablement follow the state they show, in place. Main thread.
void installMainMenu(QMainWindow& inbox, AppModel& model, SoftwareUpdateModel& updates, const ShellCommands& commands);

} // namespace quillfern
