#pragma once

#include <QIcon>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillfern {

// What the program knows about itself, set when it is built (cmake/BundleInfo.cmake): a map under
// the keys below, read the way a map of outside values is read, so that a key that is missing, of
// another type or blank is handled where it is used.
namespace BundleInfo {

// The application icon's name: :/application/<name>.svg among the resources.
inline constexpr const char* kIconFile = "CFBundleIconFile";
// The folder of the help pages, beside the program or in share/quillfern.
inline constexpr const char* kHelpBookName = "CFBundleHelpBookName";
// The version people see, such as "1.2".
inline constexpr const char* kShortVersion = "CFBundleShortVersionString";
// The build number, a whole number.
inline constexpr const char* kVersion = "CFBundleVersion";
inline constexpr const char* kCopyright = "NSHumanReadableCopyright";

// The values this build was made with.
const QVariantMap& main();

// The value under `key` when it is a string; none when it is missing or of another type. Not trimmed.
std::optional<QString> string(const QVariantMap& info, const char* key);

// The application icon `info` names, when it names one that is among the resources.
std::optional<QIcon> applicationIcon(const QVariantMap& info);

} // namespace BundleInfo

} // namespace quillfern
