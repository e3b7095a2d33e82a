/*
 * Describes a dropped module: the constructor demands its hash, while id, origins and path keep
 * their defaults until set through the public members.
 */
#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

namespace events
{

// The acting process wrote (dropped) an executable module.
class ModuleDropEvent : public BaseEvent
{
public:
    ModuleDropEvent(ProcessInfoPtr process, utils::TimePoint timestamp, utils::UniqueModuleIdentifier targetHash);
    ModuleDropEvent(const ModuleDropEvent&) = default;

    VQ_EVENT_OPERATIONS;

    utils::UniqueModuleIdentifier targetHash;
    // Stays 0 until set, since the constructor does not take it.
    std::int64_t moduleId = 0;
    std::uint32_t moduleOrigins = 0;
    FileTarget targetPath;
};

}  // namespace events
