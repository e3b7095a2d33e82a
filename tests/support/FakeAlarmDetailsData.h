#pragma once

#include "db/access/Alarm.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/Rule.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmDetailsData : public da::IAlarmDetailsData
{
public:
    std::optional<da::Alarm> getAlarm(std::int32_t) override
    {
        return script.call<std::optional<da::Alarm>>("getAlarm");
    }
    std::vector<da::MitreField> getMitreNames(std::int32_t) override
    {
        return script.call<std::vector<da::MitreField>>("getMitreNames");
    }
    bool loadRuleDescriptionFromDatabase(da::Rule&) override
    {
        return script.call<bool>("loadRuleDescriptionFromDatabase");
    }

    FakeDataScript script;
};

}  // namespace vqtest
