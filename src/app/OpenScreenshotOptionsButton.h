#pragma once

#include <QPushButton>
#include <QString>
#include <QUrl>

#include <functional>

namespace quillfern {

// The other platform's own screenshot application, whose options hold its floating-thumbnail setting.
// Nothing is found there on this system, so the buttons that would open it are not shown.
const QUrl& screenshotAppURL();
// Whether the screenshot application is there: something at its path, and that a folder (an
// application bundle).
bool isScreenshotAppAvailable();
// Where isScreenshotAppAvailable() looks (for tests); an empty path restores the real one.
void setScreenshotAppPath(const QString& path);

// Opens the screenshot application when it is there; nothing otherwise.
void openScreenshotApp();

// "Open Screenshot Options": runs `action`. Shown only where isScreenshotAppAvailable() holds.
class OpenScreenshotOptionsButton final : public QPushButton {
    Q_OBJECT
public:
    explicit OpenScreenshotOptionsButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
