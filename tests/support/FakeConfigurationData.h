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
    bool getColumnsFilters(da::ColumnsFiltersCategory, std::unordered_map<int, std::string>*) override
    {
        return script.call<bool>("getColumnsFilters");
    }
    bool getPolicyConfig(std::unordered_map<std::string, std::string>*) override
    {
        return script.call<bool>("getPolicyConfig");
    }
    bool setConfigValue(const std::string&, const std::string&) override { return script.call<bool>("setConfigValue"); }
    bool setPolicyConfigValue(const std::string&, const std::string&) override
    {
        return script.call<bool>("setPolicyConfigValue");
    }
    bool removeConfigValue(const std::string&) override { return script.call<bool>("removeConfigValue"); }
    bool removePolicyConfigValue(const std::string&) override { return script.call<bool>("removePolicyConfigValue"); }
    bool getConfigValue(const std::string&, std::string*) override { return script.call<bool>("getConfigValue"); }

    FakeDataScript script;
};

}  // namespace vqtest
