#pragma once

#include <QPushButton>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillfern {

// "Save Screenshots Here…": asks to have the screenshot tool save to the watched folder. A screen
// reader hears it as "Save Screenshots to <folder>…", the folder's name looked up as the button is
// given it. Kept at its own size. Main thread.
class SaveScreenshotsHereButton final : public QPushButton {
    Q_OBJECT
public:
    SaveScreenshotsHereButton(const std::optional<QUrl>& folder, std::function<void()> action, QWidget* parent = nullptr);

    void setFolder(const std::optional<QUrl>& folder);
    const std::optional<QUrl>& folder() const { return folder_; }

private:
    std::optional<QUrl> folder_;
};

} // namespace quillfern
