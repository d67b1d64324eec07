#pragma once

#include "platform/ScreenshotLocationDomain.h"
#include "services/ScreenshotLocationProviding.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

// Reads and changes where the desktop saves screenshots (Spectacle's setting on KDE; GNOME's fixed
// folder, read-only, once it exists; nothing on other desktops). Keeps no cache: every call asks
// the domain afresh.
class LiveScreenshotLocationProvider final : public ScreenshotLocationProviding {
public:
    using DomainFactory = std::function<std::unique_ptr<ScreenshotLocationDomain>()>;
    using HomeFolder = std::function<std::optional<QString>()>;

    LiveScreenshotLocationProvider();
    LiveScreenshotLocationProvider(DomainFactory domain, HomeFolder homeFolder);

    std::optional<QUrl> currentFolder() override;
    std::optional<QString> rawLocation() override;
    bool canChangeLocation() const override;
    bool hasLocationSetting() const override;
    bool setLocation(const std::optional<QString>& path) override;

private:
    DomainFactory domain_;
    HomeFolder homeFolder_;
};

// Turns a stored location into a folder: a leading "file://" value becomes its local path; white
// space is trimmed; "~" and "~/…" are taken from `homeFolder`; a relative path, an empty value or a
// path `isExistingDirectory` rejects gives `fallback`. Without a home folder there is no answer.
std::optional<QUrl> resolveScreenshotFolder(const std::optional<QString>& value, const std::optional<QString>& homeFolder,
                                            const std::optional<QString>& fallback,
                                            const std::function<bool(const QString&)>& isExistingDirectory);

} // namespace quillfern
