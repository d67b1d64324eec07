#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillfern {

// The version line and the copyright line the About window shows, read from the bundle's values as
// outside values are read: a value that is missing, not a string or blank shows no line.
struct AboutContent {
    // "Version 1.2 (Build 34)", "Version 1.2", or empty (no line).
    QString version;
    // Shown as it stands, not trimmed: an empty one shows an empty line; none shows no line.
    std::optional<QString> copyright;

    // The content of this build.
    static AboutContent fromMainBundle();
    static AboutContent fromBundle(const QVariantMap& info);

    // The value as a string with white space and line breaks trimmed from both ends; none when it is
    // missing, not a string or empty after trimming.
    static std::optional<QString> infoString(const QVariantMap& info, const char* key);
    // From the short version and the build: both, the short version alone, or the empty string
    // without a short version.
    static QString versionLine(const QVariantMap& info);

    friend bool operator==(const AboutContent&, const AboutContent&) = default;
};

} // namespace quillfern
