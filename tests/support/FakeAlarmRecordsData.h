#pragma once

#include "db/access/IAlarmRecordsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmRecordsData : public da::IAlarmRecordsData
{
public:
    std::optional<std::int32_t> getMachineByUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int32_t>>("getMachineByUuid");
    }
    std::optional<std::int32_t> getGroupIdForAlarm(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getGroupIdForAlarm");
    }
    std::optional<std::int32_t> getGroupIdForProcess(std::int64_t) override
    {
        return script.call<std::optional<std::int32_t>>("getGroupIdForProcess");
    }

    FakeDataScript script;
};

}  // namespace vqtest
