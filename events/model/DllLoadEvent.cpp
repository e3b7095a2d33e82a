#include "events/model/DllLoadEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

DllLoadEvent::DllLoadEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, FileTarget dllPath,
                           utils::UniqueModuleIdentifier dllHash, bool fakeHash)
    : BaseEvent(std::move(process), timestamp),
      type(type),
      dllPath(std::move(dllPath)),
      dllHash(std::move(dllHash)),
      fakeHash(fakeHash)
{
}

std::string_view DllLoadEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {1, "Imported"},
        {2, "Imported (DC)"},
        {3, "Loaded"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(DllLoadEvent)

}  // namespace events
