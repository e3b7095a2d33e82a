#pragma once

#include "events/model/RuleActionEvent.h"

#include <optional>
#include <string>

namespace events
{

// The diagnostic task a rule runs under.
struct DiagnosticTask
{
    std::int32_t taskId = 0;
    std::optional<boost::uuids::uuid> analysisUuid;
    bool isActive = false;
};

// A diagnostic report about a match of a rule under a diagnostic task.
class DiagnosticEvent : public RuleActionEvent
{
public:
    DiagnosticEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule, std::string report,
                    const DiagnosticTask& task);
    DiagnosticEvent(const DiagnosticEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::string report;  // UTF-8
    std::int32_t taskId = 0;
    std::optional<boost::uuids::uuid> analysisUuid;  // server-side events only
    bool isActive = false;
};

}  // namespace events
