#pragma once

#include "platform/HotKeyService.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillfern {

// A hot-key system in memory. The state is shared, so a test keeps looking at it after the centre
// has taken the service.
class FakeHotKeyService final : public HotKeyService {
public:
    using Chord = std::pair<std::uint32_t, std::uint16_t>; // key code, modifier masks

    struct Grab {
        Chord chord;
        HotKeyID id;
    };

    struct State {
        // Answers of the next install calls, in order; once empty, installs succeed.
        std::deque<std::int32_t> installStatuses;
        // Chords that another program holds.
        std::set<Chord> heldElsewhere;
        // Other refusals by chord.
        std::map<Chord, std::int32_t> refusals;
        // Chords that are granted without a reference.
        std::set<Chord> grantedWithoutReference;

        int installCalls = 0;
        bool installed = false;
        PressHandler handler;
        std::map<HotKeyReference, Grab> grabs;
        std::vector<Chord> grabRequests;
        int releaseCalls = 0;
        int uninstallCalls = 0;
        HotKeyReference nextReference = 1;

        // A press of the chord: delivered to the handler when it is grabbed, else not handled.
        std::int32_t press(Chord chord) const
        {
            for (const auto& [reference, grab] : grabs) {
                if (grab.chord == chord)
                    return handler ? handler(grab.id) : eventNotHandledStatus;
            }
            return eventNotHandledStatus;
        }
        bool isGrabbed(Chord chord) const
        {
            for (const auto& [reference, grab] : grabs) {
                if (grab.chord == chord)
                    return true;
            }
            return false;
        }
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    std::int32_t install(PressHandler handler) override
    {
        ++state->installCalls;
        if (!state->installStatuses.empty()) {
            const std::int32_t status = state->installStatuses.front();
            state->installStatuses.pop_front();
            if (status != noError)
                return status;
        }
        state->installed = true;
        state->handler = std::move(handler);
        return noError;
    }

    GrabResult grab(std::uint32_t keyCode, std::uint16_t modifiers, HotKeyID id) override
    {
        const Chord chord{keyCode, modifiers};
        state->grabRequests.push_back(chord);
        if (state->heldElsewhere.contains(chord))
            return {hotKeyExistsStatus, std::nullopt};
        if (const auto refusal = state->refusals.find(chord); refusal != state->refusals.end())
            return {refusal->second, std::nullopt};
        if (state->grantedWithoutReference.contains(chord))
            return {noError, std::nullopt};
        const HotKeyReference reference = state->nextReference++;
        state->grabs.emplace(reference, Grab{chord, id});
        return {noError, reference};
    }

    void release(HotKeyReference reference) override
    {
        ++state->releaseCalls;
        state->grabs.erase(reference);
    }

    void uninstall() override
    {
        ++state->uninstallCalls;
        state->grabs.clear();
        state->installed = false;
        state->handler = nullptr;
    }
};

} // namespace quillfern
