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
    std::optional<da::ModuleBlockState> getModuleBlockState(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<std::optional<da::ModuleBlockState>>("getModuleBlockState");
    }
    std::optional<da::ModuleBlockState> getModuleBlockStateById(std::int64_t) override
    {
        return script.call<std::optional<da::ModuleBlockState>>("getModuleBlockStateById");
    }
    void insertTargets(ah::DatabaseObjectType, std::int64_t, const std::vector<int>&) override
    {
        script.call<void>("insertTargets");
    }
    void removeAllTargets(ah::DatabaseObjectType, std::int64_t) override { script.call<void>("removeAllTargets"); }
    std::size_t removeTargetsForObject(std::int64_t, ah::DatabaseObjectType, const std::vector<int>&) override
    {
        return script.call<std::size_t>("removeTargetsForObject");
    }
    bool renewBlockedHashVersion(std::int64_t) override { return script.call<bool>("renewBlockedHashVersion"); }
    bool addComment(std::int64_t, ah::DatabaseObjectType, const boost::uuids::uuid&, const std::string&,
                    const da::AuditActor*) override
    {
        return script.call<bool>("addComment");
    }
    std::vector<da::ModulesByPopularity> getModulesByPopularity(std::int32_t) override
    {
        return script.call<std::vector<da::ModulesByPopularity>>("getModulesByPopularity");
    }

    FakeDataScript script;
};

}  // namespace vqtest
