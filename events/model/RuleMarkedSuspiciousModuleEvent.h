/*
 * Declares a rule action that carries one module identifier besides the process, time and rule
 * data of its base.
 */
#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/RuleActionEvent.h"

namespace events
{

// Mark a module of the process as suspicious.
class RuleMarkedSuspiciousModuleEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    // Sets the module; the inherited constructors also remain usable and leave it
    // default-constructed.
    RuleMarkedSuspiciousModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
                                    utils::UniqueModuleIdentifier module);
    RuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent&) = default;

    VQ_EVENT_OPERATIONS;

    utils::UniqueModuleIdentifier module;
};

}  // namespace events
