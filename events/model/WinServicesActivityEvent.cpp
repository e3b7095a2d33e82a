/*
 * Constructs the service event with its service fields in one call and names its activity codes.
 * The constructor sets all fields except moduleId, which keeps its default of 0. The name table
 * works on the code alone, so it needs no event object.
 */
#include "events/model/WinServicesActivityEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

WinServicesActivityEvent::WinServicesActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                   std::int32_t activityType, std::u16string serviceName,
                                                   std::int32_t serviceType, std::int32_t serviceLoadType,
                                                   FileTarget modulePath, utils::UniqueModuleIdentifier moduleHash,
                                                   ProcessInfoPtr serviceProcess)
    : BaseEvent(std::move(process), timestamp),
      activityType(activityType),
      serviceName(std::move(serviceName)),
      serviceType(serviceType),
      serviceLoadType(serviceLoadType),
      modulePath(std::move(modulePath)),
      moduleHash(std::move(moduleHash)),
      serviceProcess(std::move(serviceProcess))
{
}

std::string_view WinServicesActivityEvent::activityTypeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "Install"},
        {1, "Start"},
    };
    // Code 0 gives "Install" and 1 gives "Start"; a new activity needs its own entry here.
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(WinServicesActivityEvent)

}  // namespace events
