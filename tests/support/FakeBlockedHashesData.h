#pragma once

#include "db/access/IBlockedHashesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeBlockedHashesData : public da::IBlockedHashesData
{
public:
    std::int32_t getBannedHashesVersion(std::optional<std::int32_t>) override
    {
        return script.call<std::int32_t>("getBannedHashesVersion");
    }
    std::int32_t getCurrentBannedVersion() override { return script.call<std::int32_t>("getCurrentBannedVersion"); }
    bool blockHash(const utils::UniqueModuleIdentifier&, bool, const da::AuditActor*,
                   std::optional<std::int32_t>) override
    {
        return script.call<bool>("blockHash");
    }
    bool cleanHash(const utils::UniqueModuleIdentifier&, const da::AuditActor*) override
    {
        return script.call<bool>("cleanHash");
    }
    bool unblockHash(const utils::UniqueModuleIdentifier&, const da::AuditActor*) override
    {
        return script.call<bool>("unblockHash");
    }
    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t, std::int32_t) override
    {
        return script.call<std::vector<da::BanHashInfo>>("getBlockedModulesStatus");
    }
    bool setModuleFlag(std::int64_t, std::int32_t, bool, const da::AuditActor*) override
    {
        return script.call<bool>("setModuleFlag");
    }
    void clearModuleSandvaultKorvanState(std::int64_t) override
    {
        script.call<void>("clearModuleSandvaultKorvanState");
    }
    void setModuleSandvaultKorvanState(std::int64_t, std::int32_t) override
    {
        script.call<void>("setModuleSandvaultKorvanState");
    }
    void setModuleSandvaultKorvanSentOn(std::int64_t, utils::TimePoint) override
    {
        script.call<void>("setModuleSandvaultKorvanSentOn");
    }

    FakeDataScript script;
};

}  // namespace vqtest
