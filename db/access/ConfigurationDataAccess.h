#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IConfigurationData.h"

namespace da
{

// IConfigurationData on the calling thread's connection of the shared core.
class ConfigurationDataAccess : public virtual DataAccessArea, public virtual IConfigurationData
{
public:
    using time_point = utils::TimePoint;

    explicit ConfigurationDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::unordered_map<int, std::string> getColumnsFilters(ColumnsFiltersCategory category) override;
    std::unordered_map<std::string, std::string> getPolicyConfig() override;
    void setConfigValue(const std::string& key, const std::string& value) override;
    void setPolicyConfigValue(const std::string& key, const std::string& value) override;
    bool removeConfigValue(const std::string& key) override;
    bool removePolicyConfigValue(const std::string& key) override;
    std::optional<std::string> getConfigValue(const std::string& key) override;

private:
    void writeConfigValue(const std::string& key, const std::string& value, bool policy);
    bool deleteConfigValue(const std::string& key, bool policy);
};

}  // namespace da
