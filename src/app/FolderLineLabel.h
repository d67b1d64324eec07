#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfern {

class MainLoop;
class SettingsFolderDisplay;
class SettingsLabel;

// A line that names a folder in a sentence, such as "Quillfern watches Screenshots", with the
// folder's own icon. The sentence wraps; its tooltip and accessible description are the folder's
// full path, and the line is one element for a screen reader. The name and icon load after the
// line is shown (SettingsFolderDisplay). Main thread.
class FolderLineLabel final : public QWidget {
    Q_OBJECT
public:
    // The sentence for a folder's display name.
    using Text = std::function<QString(const QString& name)>;

    struct Look {
        // Whether the folder's icon is loaded; without it `symbol` stays.
        bool loadsIcon = true;
        QString symbol = QStringLiteral("folder");
        // The secondary style for the whole line.
        bool secondary = false;
    };

    FolderLineLabel(MainLoop& loop, const QUrl& folder, Text text, QWidget* parent = nullptr);
    FolderLineLabel(MainLoop& loop, const QUrl& folder, Text text, const Look& look, QWidget* parent = nullptr);

    void setFolder(const QUrl& folder);
    QUrl folder() const;
    // Another folder named in the same notice: while both have one name, this line names its
    // folder by its path from the home folder instead.
    void setNamedAgainst(const std::optional<QUrl>& other);
    QString text() const;
    SettingsLabel* label() const { return label_; }
    const SettingsFolderDisplay& display() const { return *display_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    Text text_;
    Look look_;
    std::optional<QUrl> namedAgainst_;
    SettingsFolderDisplay* display_;
    SettingsLabel* label_;
};

} // namespace quillfern
