#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The configuration and policy values kept in the database, and the columns filters. The calling rules are those of
// DataAreas.
class IConfigurationData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConfigurationData() = default;

    // The filters of the category in the façade's language, by column.
    virtual std::unordered_map<int, std::string> getColumnsFilters(ColumnsFiltersCategory category) = 0;

    virtual std::unordered_map<std::string, std::string> getPolicyConfig() = 0;
    // Stores the value under the key, inserting or overwriting.
    virtual void setConfigValue(const std::string& key, const std::string& value) = 0;
    virtual void setPolicyConfigValue(const std::string& key, const std::string& value) = 0;
    // Whether the key had a value to remove.
    virtual bool removeConfigValue(const std::string& key) = 0;
    virtual bool removePolicyConfigValue(const std::string& key) = 0;
    // Empty when the key has no value.
    virtual std::optional<std::string> getConfigValue(const std::string& key) = 0;
};

}  // namespace da
