#pragma once

#include <cstdint>

namespace rules
{

// Three-valued outcome of a condition. Unknown: the event does not let the condition be decided,
// as a rule because a property has no value.
enum class ConditionValue : std::uint8_t
{
    False = 0,
    True = 1,
    Unknown = 2,
};

// What evaluating a condition yields: two bytes, returned by value on every event.
struct ConditionResult
{
    ConditionValue value = ConditionValue::Unknown;
    // The result depends only on data that stays the same for the rest of the process's life, so an
    // evaluation context may keep it per process and reuse it for the process's later events.
    bool cacheable = true;

    friend bool operator==(const ConditionResult&, const ConditionResult&) = default;
};

static_assert(sizeof(ConditionResult) == 2);

}  // namespace rules
