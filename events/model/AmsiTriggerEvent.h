#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/InternedScriptText.h"

#include <string>

namespace events
{

// A script was submitted to the Antimalware Scan Interface. Its text is interned: events with the same
// script share one copy.
class AmsiTriggerEvent : public BaseEvent
{
public:
    AmsiTriggerEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::u16string scriptApplication,
                     std::u16string scriptName, std::u16string_view scriptContent,
                     utils::UniqueModuleIdentifier scriptHash);
    AmsiTriggerEvent(const AmsiTriggerEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::u16string scriptApplication;
    std::u16string scriptName;
    InternedScriptText scriptContent;
    utils::UniqueModuleIdentifier scriptHash;
};

}  // namespace events
