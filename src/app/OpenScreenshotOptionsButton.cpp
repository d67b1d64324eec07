#include "app/OpenScreenshotOptionsButton.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/QuillfernHelp.h"

#include <QFileInfo>

namespace quillfern {

namespace {

const QString systemPath = QStringLiteral("/System/Applications/Utilities/Screenshot.app");

QString& lookedUpPath()
{
    static QString path = systemPath;
    return path;
}

} // namespace

const QUrl& screenshotAppURL()
{
    static const QUrl url = QUrl::fromLocalFile(systemPath);
    return url;
}

bool isScreenshotAppAvailable()
{
    return QFileInfo(lookedUpPath()).isDir();
}

void setScreenshotAppPath(const QString& path)
{
    lookedUpPath() = path.isEmpty() ? systemPath : path;
}

void openScreenshotApp()
{
    assertMainThread();
    if (isScreenshotAppAvailable())
        QuillfernHelp::openURL(QUrl::fromLocalFile(lookedUpPath()));
}

OpenScreenshotOptionsButton::OpenScreenshotOptionsButton(std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    //: Button in the first-run window and in Settings > Screenshots that opens the macOS Screenshot app, where the Options menu holds Show Floating Thumbnail. Use Apple’s localized name for the Screenshot app. Title case.
    setText(localized(QT_TRANSLATE_NOOP("Quillfern", "Open Screenshot Options")));
    //: Tooltip of the Open Screenshot Options button.
    setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Open the macOS Screenshot app, where Options holds Show Floating Thumbnail")).toHtmlEscaped());
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        assertMainThread();
        if (action)
            action();
    });
}

} // namespace quillfern
