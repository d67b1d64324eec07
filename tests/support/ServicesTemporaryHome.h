#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// Points HOME and the XDG base folders at a temporary folder for the life of the object, so live
// layers (the Trash, the config and data folders) never reach the real ones. Restores them after.
class ServicesTemporaryHome {
public:
    ServicesTemporaryHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        }
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/.cache").toUtf8());
    }
    ~ServicesTemporaryHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ServicesTemporaryHome(const ServicesTemporaryHome&) = delete;
    ServicesTemporaryHome& operator=(const ServicesTemporaryHome&) = delete;

    QString path() const { return dir_.path(); }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace quillfern
