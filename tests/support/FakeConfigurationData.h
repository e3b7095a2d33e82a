#pragma once

#include "db/access/IConfigurationData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeConfigurationData : public da::IConfigurationData
{
public:
    std::unordered_map<int, std::string> getColumnsFilters(da::ColumnsFiltersCategory) override
    {
        return script.call<std::unordered_map<int, std::string>>("getColumnsFilters");
    }
    std::unordered_map<std::string, std::string> getPolicyConfig() override
    {
        return script.call<std::unordered_map<std::string, std::string>>("getPolicyConfig");
    }
    void setConfigValue(const std::string&, const std::string&) override { return script.call<void>("setConfigValue"); }
    void setPolicyConfigValue(const std::string&, const std::string&) override
    {
        return script.call<void>("setPolicyConfigValue");
    }
    bool removeConfigValue(const std::string&) override { return script.call<bool>("removeConfigValue"); }
    bool removePolicyConfigValue(const std::string&) override { return script.call<bool>("removePolicyConfigValue"); }
    std::optional<std::string> getConfigValue(const std::string&) override
    {
        return script.call<std::optional<std::string>>("getConfigValue");
    }

    FakeDataScript script;
};

}  // namespace vqtest
