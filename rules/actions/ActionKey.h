#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/ConstVisitor.h"
#include "rules/model/RuleId.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace rules
{

// What a remediation action was aimed at, so that a repeat of it can be recognised: the action's
// flag (one bit of the rule action mask; 0 for an event that is no timed action) and its target.
struct ActionKey
{
    // A process on the computer and the rule that acted on it; PID -1 when the action concerns the
    // whole computer or the process is unknown.
    struct ProcessTarget
    {
        std::int32_t pid = -1;
        RuleId rule = std::int32_t{-1};

        friend bool operator==(const ProcessTarget&, const ProcessTarget&) = default;
    };

    using SubmissionKey = std::array<std::uint8_t, 32>;
    using Target = std::variant<utils::UniqueModuleIdentifier, ProcessTarget, SubmissionKey>;

    std::uint32_t flag = 0;
    std::optional<Target> target;

    // The key of a rule action event; flag 0 and no target for any other event.
    static ActionKey of(const events::BaseEvent& event);

    // "Sha1Hash: ...", "Pid: ..., ruleId: ...", "Hash Key: ..." or "-" for log lines.
    std::string targetText() const;

    friend bool operator==(const ActionKey&, const ActionKey&) = default;
};

struct ActionKeyHash
{
    std::size_t operator()(const ActionKey& key) const noexcept;
};

}  // namespace rules
