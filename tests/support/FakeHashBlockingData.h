#pragma once

#include "db/access/IHashBlockingData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeHashBlockingData : public da::IHashBlockingData
{
public:
    bool getModuleBlockState(const utils::UniqueModuleIdentifier&, da::ModuleBlockState*) override
    {
        return script.call<bool>("getModuleBlockState");
    }
    bool getModuleBlockStateById(std::int64_t, da::ModuleBlockState*) override
    {
        return script.call<bool>("getModuleBlockStateById");
    }
    bool insertTargets(ah::DatabaseObjectType, std::int64_t, const std::vector<int>&) override
    {
        return script.call<bool>("insertTargets");
    }
    bool removeAllTargets(ah::DatabaseObjectType, std::int64_t) override
    {
        return script.call<bool>("removeAllTargets");
    }
    bool removeTargetsForObject(std::int64_t, ah::DatabaseObjectType, const std::vector<int>&, std::size_t*) override
    {
        return script.call<bool>("removeTargetsForObject");
    }
    bool renewBlockedHashVersion(std::int64_t) override { return script.call<bool>("renewBlockedHashVersion"); }
    bool addComment(std::int64_t, ah::DatabaseObjectType, const boost::uuids::uuid&, const std::string&,
                    const da::AuditActor*) override
    {
        return script.call<bool>("addComment");
    }
    bool getModulesByPopularity(std::int32_t, std::vector<da::ModulesByPopularity>*) override
    {
        return script.call<bool>("getModulesByPopularity");
    }

    FakeDataScript script;
};

}  // namespace vqtest
