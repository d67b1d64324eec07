#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace quillfern {

// The desktop's own setting of where screenshots are saved, read and written like a small
// preference domain: reads see the stored state afresh, edits stay pending until sync.
class ScreenshotLocationDomain {
public:
    virtual ~ScreenshotLocationDomain() = default;

    // The stored value exactly as stored (after the format's escapes), or none.
    virtual std::optional<QString> read() = 0;
    virtual void set(const QString& value) = 0;
    virtual void remove() = 0;
    // Commits pending edits; false when they could not be stored.
    virtual bool sync() = 0;
    virtual bool writable() const = 0;
    // Where the tool saves when nothing is stored; none when that is not known.
    virtual std::optional<QString> defaultFolder() const = 0;
    // The tool has a setting of its own for the folder, which the person can change there.
    virtual bool hasSetting() const { return true; }
};

// KDE Spectacle's spectaclerc, in either of its layouts. Only the one setting's line is edited;
// every other byte of the file is written back as it was.
class SpectacleLocationDomain final : public ScreenshotLocationDomain {
public:
    SpectacleLocationDomain(QString configPath, QString picturesFolder);

    std::optional<QString> read() override;
    void set(const QString& value) override;
    void remove() override;
    bool sync() override;
    bool writable() const override;
    std::optional<QString> defaultFolder() const override;

    // The value as KConfig stores it, and back.
    static QString escapeValue(const QString& value);
    static QString unescapeValue(const QByteArray& stored);

private:
    struct Layout;
    bool load();
    Layout layout() const;

    QString configPath_;
    QString picturesFolder_;
    QByteArray content_;
    bool loaded_ = false;
    bool dirty_ = false;
    bool editFailed_ = false;
};

// GNOME saves to a fixed folder and stores no setting: nothing to read, nothing writable, and no
// folder until the first screenshot has made it.
class GnomeLocationDomain final : public ScreenshotLocationDomain {
public:
    explicit GnomeLocationDomain(QString picturesFolder);

    std::optional<QString> read() override { return std::nullopt; }
    void set(const QString&) override {}
    void remove() override {}
    bool sync() override { return false; }
    bool writable() const override { return false; }
    std::optional<QString> defaultFolder() const override;
    bool hasSetting() const override { return false; }

    // "Screenshots" in GNOME Shell's own translation for the current language.
    static QString screenshotsFolderName();

private:
    QString picturesFolder_;
};

// A desktop whose screenshot tool is not known here (Xfce, Cinnamon, MATE, a tiling window
// manager, KDE before Spectacle stored anything): no folder is claimed, so no mismatch is shown.
class UnknownLocationDomain final : public ScreenshotLocationDomain {
public:
    std::optional<QString> read() override { return std::nullopt; }
    void set(const QString&) override {}
    void remove() override {}
    bool sync() override { return false; }
    bool writable() const override { return false; }
    std::optional<QString> defaultFolder() const override { return std::nullopt; }
    bool hasSetting() const override { return false; }
};

// Whether XDG_CURRENT_DESKTOP's value (a colon-separated list, such as "ubuntu:GNOME") names GNOME.
bool isGnomeDesktop(const QString& currentDesktop);

// The domain of the desktop in use now: Spectacle's when <GenericConfigLocation>/spectaclerc
// exists, else GNOME's on GNOME, else one that knows nothing.
std::unique_ptr<ScreenshotLocationDomain> currentScreenshotLocationDomain();

} // namespace quillfern
