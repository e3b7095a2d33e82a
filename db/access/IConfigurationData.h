#pragma once

#include <string>
#include <unordered_map>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The configuration and policy values kept in the database, and the columns filters. The calling rules are those of
// IDataAccess.
class IConfigurationData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConfigurationData() = default;

    virtual bool getColumnsFilters(ColumnsFiltersCategory category, std::unordered_map<int, std::string>* filters) = 0;

    virtual bool getPolicyConfig(std::unordered_map<std::string, std::string>* values) = 0;
    virtual bool setConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool setPolicyConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool removeConfigValue(const std::string& key) = 0;
    virtual bool removePolicyConfigValue(const std::string& key) = 0;
    virtual bool getConfigValue(const std::string& key, std::string* value) = 0;
};

}  // namespace da
