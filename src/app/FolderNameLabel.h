#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

namespace quillfern {

class MainLoop;
class SettingsFolderDisplay;
class SettingsLabel;

// The watched folder by its name and icon, on one line that is cut in the middle when it runs out
// of room (a line break in the name shows as a space); "Not selected" in the secondary style when
// no folder is chosen. The tooltip and accessible description are the full path. The name and icon
// load after the label is shown (SettingsFolderDisplay); nothing loads without a folder. Main thread.
class FolderNameLabel final : public QWidget {
    Q_OBJECT
public:
    FolderNameLabel(MainLoop& loop, const std::optional<QUrl>& url, QWidget* parent = nullptr);

    void setUrl(const std::optional<QUrl>& url);
    const std::optional<QUrl>& url() const;
    // What the label shows, uncut.
    QString text() const;
    SettingsLabel* label() const { return label_; }
    const SettingsFolderDisplay& display() const { return *display_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    SettingsFolderDisplay* display_;
    SettingsLabel* label_;
};

} // namespace quillfern
