/*
 * Adapts GlobalHotKeyCenter to HotKeyRegistering. The centre's 32-bit ids are wrapped in tokens
 * with tokenIssuer as their issuer, and unregister passes on only tokens that carry that issuer.
 */
#include "services/LiveHotKeys.h"

#include <limits>

namespace quillfern {

LiveHotKeys::LiveHotKeys()
    : LiveHotKeys(std::make_unique<GlobalHotKeyCenter>())
{
}

LiveHotKeys::LiveHotKeys(std::unique_ptr<GlobalHotKeyCenter> center)
    : center_(std::move(center))
{
}

HotKeyToken LiveHotKeys::registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action)
{
    const GlobalHotKeyCenter::Token token = center_->registerShortcut(shortcut, std::move(action));
    return HotKeyToken{QString::fromLatin1(tokenIssuer), token.id};
}

void LiveHotKeys::unregister(const HotKeyToken& token)
{
    // A value wider than 32 bits would be truncated by the cast below onto a different id, so such
    // a token is ignored.
    if (token.issuer != QLatin1String(tokenIssuer) || token.value > std::numeric_limits<std::uint32_t>::max())
        return;
    center_->unregister(GlobalHotKeyCenter::Token{static_cast<std::uint32_t>(token.value)});
}

void LiveHotKeys::setSuspended(bool suspended)
{
    center_->setSuspended(suspended);
}

} // namespace quillfern
