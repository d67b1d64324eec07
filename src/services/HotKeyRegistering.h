#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quillfern {

struct HotKeyShortcut;

// An opaque handle of one registration. `issuer` names who made it, so a service ignores the
// tokens of others; `value` is the issuer's own id.
struct HotKeyToken {
    QString issuer;
    std::uint64_t value = 0;

    friend bool operator==(const HotKeyToken&, const HotKeyToken&) = default;
};

inline std::size_t qHash(const HotKeyToken& token, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, token.issuer, token.value);
}

// The global review shortcut. Main thread only. `register` is a keyword here, hence
// registerShortcut.
class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;

    // Calls `action` on the main thread whenever the shortcut is pressed. Throws GlobalHotKeyError.
    virtual HotKeyToken registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action) = 0;
    // A token this service did not issue is ignored.
    virtual void unregister(const HotKeyToken& token) = 0;
    // Throws GlobalHotKeyError.
    virtual void setSuspended(bool suspended) = 0;
};

} // namespace quillfern

template <>
struct std::hash<quillfern::HotKeyToken> {
    std::size_t operator()(const quillfern::HotKeyToken& token) const noexcept { return quillfern::qHash(token); }
};
