#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rules
{

// One condition evaluation recorded by the explaining context.
struct ExplanationRecord
{
    static constexpr std::uint8_t kRunning = 3;

    std::int64_t depth = 0;     // nesting level at which the evaluation began; 1 = outermost
    std::int64_t sequence = 0;  // position in the order the section's evaluations finished
    std::uint32_t conditionId = 0;
    std::uint8_t result = kRunning;  // the ConditionValue returned; kRunning while it runs
    std::int64_t firstChild = 0;     // index of the first nested record
    std::int64_t childrenEnd = 0;    // one past the last nested record
    std::optional<std::u16string> currentValue;
};

// "False", "True", "Fail" (the undecided value), "Uninit" (still running), "Unknown" for anything else.
std::u16string_view explanationResultWord(std::uint8_t result) noexcept;

}  // namespace rules
