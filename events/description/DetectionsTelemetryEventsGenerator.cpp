/*
 * Adds a side table to the text rendering. Each override stores module identities under the
 * event's id and then hands the event to the base class, whose result it returns, so the rendered
 * text does not depend on the table.
 */
#include "events/description/DetectionsTelemetryEventsGenerator.h"

#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"

namespace events
{

DetectionsTelemetryEventsGenerator::DetectionsTelemetryEventsGenerator(std::vector<EventText>& output)
    : EventTextGenerator(output)
{
    // The load factor comes first because reserve derives the bucket count from it: 8 entries at
    // 1.0 need at least 8 buckets, and up to 8 events then cause no rehash.
    m_additionalHashes.max_load_factor(1.0F);
    m_additionalHashes.reserve(8);
}

void DetectionsTelemetryEventsGenerator::remember(std::int64_t eventId, const utils::UniqueModuleIdentifier& first,
                                                  const utils::UniqueModuleIdentifier& second)
{
    // try_emplace leaves an existing entry untouched, so a repeated id keeps its first
    // identifiers.
    m_additionalHashes.try_emplace(eventId, AdditionalHashes{first, second});
}

bool DetectionsTelemetryEventsGenerator::visitOpenProcessEvent(const OpenProcessEvent* event)
{
    // An absent target still gets an entry, with both identifiers empty. The WMI and
    // code-injection visits differ: without a process they add no entry.
    remember(event->id, event->targetProcess ? event->targetProcess->imageIdentity : utils::UniqueModuleIdentifier{});
    return EventTextGenerator::visitOpenProcessEvent(event);
}

bool DetectionsTelemetryEventsGenerator::visitDllLoadEvent(const DllLoadEvent* event)
{
    remember(event->id, event->dllHash);
    return EventTextGenerator::visitDllLoadEvent(event);
}

bool DetectionsTelemetryEventsGenerator::visitModuleDropEvent(const ModuleDropEvent* event)
{
    remember(event->id, event->targetHash);
    return EventTextGenerator::visitModuleDropEvent(event);
}

bool DetectionsTelemetryEventsGenerator::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    if (event->clientProcess)
        remember(event->id, event->clientProcess->imageIdentity, event->clientProcess->imageIdentity);
    return EventTextGenerator::visitWmiExecutionEvent(event);
}

bool DetectionsTelemetryEventsGenerator::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    // No client process means no entry for this id, so a reader of the table has to expect missing
    // ids.
    if (event->clientProcess)
        remember(event->id, event->clientProcess->imageIdentity);
    return EventTextGenerator::visitWmiQueryEvent(event);
}

bool DetectionsTelemetryEventsGenerator::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    if (event->targetProcess)
        remember(event->id, event->targetProcess->imageIdentity);
    return EventTextGenerator::visitCodeInjectionEvent(event);
}

}  // namespace events
