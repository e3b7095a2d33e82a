#pragma once

#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/GenericObjectInfo.h"
#include "db/access/IAlarmObjectsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmObjectsData : public da::IAlarmObjectsData
{
public:
    std::vector<da::AlarmRelatedObjectsInfo> getAlarmObjectsInfo(const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<da::AlarmRelatedObjectsInfo>>("getAlarmObjectsInfo");
    }
    bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>&,
                                     utils::ModuleHashMap<da::GenericObjectInfo>*) override
    {
        return script.call<bool>("getModulesIdsAndNamesByHash");
    }

    FakeDataScript script;
};

}  // namespace vqtest
