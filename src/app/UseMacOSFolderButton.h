#pragma once

#include <QPushButton>

#include <functional>

namespace quillfern {

// "Use This Folder…": opens the folder picker at the folder the screenshot tool saves to. Main thread.
class UseMacOSFolderButton final : public QPushButton {
    Q_OBJECT
public:
    explicit UseMacOSFolderButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
