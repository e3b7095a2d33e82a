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
    bool getMachineByUuid(const boost::uuids::uuid&, std::int32_t*) override
    {
        return script.call<bool>("getMachineByUuid");
    }
    bool getGroupIdForAlarm(std::int32_t, std::int32_t*) override { return script.call<bool>("getGroupIdForAlarm"); }
    bool getGroupIdForProcess(std::int64_t, std::int32_t*) override
    {
        return script.call<bool>("getGroupIdForProcess");
    }

    FakeDataScript script;
};

}  // namespace vqtest
