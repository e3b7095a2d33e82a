/*
 * Builds the event for a scanned script: application, name and hash are moved in, while the text
 * arrives as a view and goes through interning, so a caller need not build an owned string first.
 */
#include "events/model/AmsiTriggerEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

AmsiTriggerEvent::AmsiTriggerEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::u16string scriptApplication,
                                   std::u16string scriptName, std::u16string_view scriptContent,
                                   utils::UniqueModuleIdentifier scriptHash)
    : BaseEvent(std::move(process), timestamp),
      scriptApplication(std::move(scriptApplication)),
      scriptName(std::move(scriptName)),
      scriptContent(InternedScriptText::intern(scriptContent)),
      scriptHash(std::move(scriptHash))
{
}

VQ_DEFINE_EVENT_OPERATIONS(AmsiTriggerEvent)

}  // namespace events
