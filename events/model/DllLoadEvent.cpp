#include "events/model/DllLoadEvent.h"

#include "events/model/EventDefinition.h"

DllLoadEvent::DllLoadEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, FileTarget dllPath,
                           UniqueModuleIdentifier dllHash, bool fakeHash)
    : BaseEvent(std::move(process), timestamp), type(type), dllPath(std::move(dllPath)), dllHash(std::move(dllHash)),
      fakeHash(fakeHash)
{
}

VQ_DEFINE_EVENT_OPERATIONS(DllLoadEvent)
