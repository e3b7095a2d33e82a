#pragma once

#include <ctime>
#include <filesystem>

#include "common/config/ConfigurationUnit.h"

namespace utils
{

// A configuration unit over an INI file. A Main unit reloads when the file's last-write time grows; a
// Policy unit writes its pending changes back to the file.
class IniFileConfigurationUnit : public ConfigurationUnit
{
public:
    IniFileConfigurationUnit(IReporting& reporting, std::filesystem::path path, Kind kind);
    ~IniFileConfigurationUnit() override;

    void reportConfigPath() const override;
    std::filesystem::path getConfigFilePath() const override { return m_path; }
    bool synchronize() override;

private:
    bool saveConfigImpl(const PropertyTree& tree) override;
    boost::optional<PropertyTree> loadConfigImpl() override;

    std::filesystem::path m_path;
    std::time_t m_lastWriteTime;
};

}  // namespace utils
