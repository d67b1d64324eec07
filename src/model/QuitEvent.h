#pragma once

#include <cstdint>
#include <optional>

namespace quillfern {

// The code of four ASCII characters, the first in the highest byte, as the other platform's events
// name their classes and ids.
constexpr std::uint32_t fourCharacterCode(const char (&characters)[5])
{
    return (std::uint32_t(std::uint8_t(characters[0])) << 24) | (std::uint32_t(std::uint8_t(characters[1])) << 16)
        | (std::uint32_t(std::uint8_t(characters[2])) << 8) | std::uint32_t(std::uint8_t(characters[3]));
}

// A request to quit as the application shell receives it, in the shape of the other platform's
// events: an event class and id (four-character codes) and whether it carries the quit-reason
// keyword ("why?"), as a parameter or as an attribute. The shell makes one with the reason when the
// session ends (the session manager's save-yourself at logout, logind's PrepareForShutdown(true)
// for a restart or shutdown, SIGTERM from the system), and one without it when the person quits.
struct QuitEvent {
    std::uint32_t eventClass = 0;
    std::uint32_t eventID = 0;
    bool hasQuitReasonParameter = false;
    bool hasQuitReasonAttribute = false;

    static constexpr std::uint32_t coreEventClass = fourCharacterCode("aevt");
    static constexpr std::uint32_t quitEventID = fourCharacterCode("quit");

    // The quit of a logout, restart or shutdown.
    static QuitEvent sessionEnding() { return {coreEventClass, quitEventID, true, false}; }
    // The quit the person asks for.
    static QuitEvent personQuitting() { return {coreEventClass, quitEventID, false, false}; }

    friend bool operator==(const QuitEvent&, const QuitEvent&) = default;
};

// True only for a core quit event that carries the quit reason: the system quits the program with
// the session, so it quits without asking, even while screenshots wait for a decision.
bool isSystemQuitEvent(const std::optional<QuitEvent>& event);

} // namespace quillfern
