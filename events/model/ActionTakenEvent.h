#pragma once

#include "events/model/BaseEvent.h"

#include <array>
#include <optional>
#include <variant>

namespace events
{

// Details of a sandbox submission; the key identifies it (see computeSubmissionHashKey).
struct SandvaultSubmission
{
    std::optional<std::array<std::uint8_t, 32>> submissionHashKey;
};

// What the agent did: nothing known, or a submission.
using TakenAction = std::variant<std::monostate, SandvaultSubmission>;

// The agent's report on an action it took on a subject, such as a sandbox submission.
class ActionTakenEvent : public BaseEvent
{
public:
    ActionTakenEvent(utils::TimePoint timestamp, std::int64_t subjectId, std::int32_t subjectType, TakenAction action,
                     std::int32_t actionStatus);
    ActionTakenEvent(const ActionTakenEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int64_t subjectId = 0;
    std::int32_t subjectType = 0;
    TakenAction action;
    std::int32_t actionStatus = 0;
};

}  // namespace events
