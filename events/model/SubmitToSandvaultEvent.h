#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/RuleActionEvent.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace events
{

using SubmissionHashKey = std::array<std::uint8_t, 32>;

// The key that identifies a submission, computed alike by agents and server: SHA-256 over a
// presence byte and the bytes of the SHA-1, the same for the SHA-256, then a presence byte and
// the first half of the text's UTF-16LE bytes (one byte per character). The half-text quirk is
// what agents compute, so it stays.
SubmissionHashKey computeSubmissionHashKey(const utils::UniqueModuleIdentifier& module, std::u16string_view text);

// Submit a file to the cloud sandbox: the process's executable (target 0), its parent's (1) or a
// module the triggering event names (2).
class SubmitToSandvaultEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    SubmitToSandvaultEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule, std::int32_t target,
                           utils::UniqueModuleIdentifier module);
    SubmitToSandvaultEvent(const SubmitToSandvaultEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t target = 0;
    utils::UniqueModuleIdentifier module;
};

}  // namespace events
