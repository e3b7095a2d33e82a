#pragma once

#include "rules/actions/ActionTimerState.h"

#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

namespace rules
{

// The action timers of every computer between upload batches. A batch borrows its computer's state
// and gives it back when it ends. Shared by all upload threads.
class ActionTimerRegistry
{
public:
    // Takes the computer's state out of the registry; an empty one when none is kept.
    ActionTimerState take(std::int32_t computerId);

    // Keeps the state for the computer's next batch, unless the computer already has one (a
    // concurrent batch returned first) or the state is empty.
    void giveBack(std::int32_t computerId, ActionTimerState state);

    std::size_t computerCount() const;

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::int32_t, ActionTimerState> m_states;
};

}  // namespace rules
