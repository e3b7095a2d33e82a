#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"

namespace events
{

// A module was referenced by the acting process.
class ReferencedModuleEvent : public BaseEvent
{
public:
    ReferencedModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    ReferencedModuleEvent(const ReferencedModuleEvent&) = default;

    VQ_EVENT_OPERATIONS;

    utils::UniqueModuleIdentifier moduleIdentifier;
};

}  // namespace events
