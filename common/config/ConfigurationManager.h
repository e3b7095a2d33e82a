#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utils/ConfiguredFile.h"
#include "common/utils/Ticks.h"

class IReporting;
namespace utils
{

class ConfigurationUnit;
class IEnvironmentalVariables;
class IniFileConfigurationUnit;

class IPeriodicScheduler;
class ITimeSource;
class ApplicationFileLocations;

// The one object through which components read their settings: "Section.Key" paths, each read with its own
// default. Sources, first usable value wins: the policy unit (in the server, the settings kept in the
// database), environment variables "VQ_Section_Key", the program's INI file, the caller's default.
class ConfigurationManager
{
public:
    enum class Role : std::int32_t
    {
        Agent = 0,
        Server = 1,
        Common = 2,  // any other value
    };

    // Objects told about configuration changes; they reread what they need through the manager.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void setConfigurationManager(ConfigurationManager* manager) { m_configurationManager = manager; }
        virtual void onConfigurationChanged() = 0;

    protected:
        ConfigurationManager* configurationManager() const noexcept { return m_configurationManager; }

    private:
        ConfigurationManager* m_configurationManager = nullptr;
    };

    using EnumTable = std::vector<std::pair<std::string, int>>;
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // environment and locations default to the process-wide ones; tests pass their own. The units are only
    // declared here (their tree type is a heavy header): a caller that passes a policy unit includes its header.
    ConfigurationManager(IReporting& reporting, std::optional<std::filesystem::path> iniPath, Role role);
    ConfigurationManager(IReporting& reporting, std::optional<std::filesystem::path> iniPath, Role role,
                         std::unique_ptr<ConfigurationUnit> policyUnit,
                         std::optional<std::filesystem::path> policyPath = std::nullopt,
                         const IEnvironmentalVariables* environment = nullptr,
                         const ApplicationFileLocations* locations = nullptr);
    ~ConfigurationManager();
    ConfigurationManager(const ConfigurationManager&) = delete;
    ConfigurationManager& operator=(const ConfigurationManager&) = delete;

    Role role() const noexcept { return m_role; }
    IReporting& reporting() const noexcept { return m_reporting; }
    IniFileConfigurationUnit& mainUnit() noexcept { return *m_mainUnit; }
    const IniFileConfigurationUnit& mainUnit() const noexcept { return *m_mainUnit; }
    // Writers of settings (the console's settings pages) set values here; null when there is none.
    ConfigurationUnit* policyUnit() const noexcept { return m_policyUnit.get(); }
    bool hasUncommonSettings() const noexcept { return m_hasUncommonSettings; }
    // The role's own section: "Agent", "Server" or "Common".
    static const char* roleSection(Role role) noexcept;
    // The role's dropped-in policy file name, e.g. "vqserver.policy.ini".
    static std::string policyFileName(Role role);
    const std::filesystem::path& policyFilePath() const noexcept { return m_policyFilePath; }
    const ApplicationFileLocations& locations() const noexcept { return *m_locations; }
    // The application data folder (created when missing): the role's "AppDataDir" of the INI file when it is
    // there, else the folder recorded in the machine's registry, else the role's folder under the all-users
    // data folder.
    std::filesystem::path appDataDirectory(bool expandVariables) const;

    // Typed reads by dotted path. A value that does not convert counts as absent in its source.
    bool getBoolAtPath(std::string_view path, bool defaultValue) const;
    int getIntAtPath(std::string_view path, int defaultValue) const;
    std::uint32_t getUIntAtPath(std::string_view path, std::uint32_t defaultValue) const;
    std::uint16_t getUShortAtPath(std::string_view path, std::uint16_t defaultValue) const;
    std::int64_t getInt64AtPath(std::string_view path, std::int64_t defaultValue) const;
    double getDouble(std::string_view path, double defaultValue) const;
    // An empty value in a unit is a value.
    std::string getWStringAtPath(std::string_view path, const std::string& defaultValue) const;
    // An empty value counts as absent.
    std::string getStringAtPath(std::string_view path, const std::string& defaultValue) const;
    std::optional<std::string> findStringAtPath(std::string_view path) const;
    // An empty value in a unit is present.
    std::optional<std::string> findValue(std::string_view path) const;
    utils::Ticks getDurationAtPath(std::string_view path, utils::Ticks defaultValue) const;
    // A file or folder setting resolved against the INI file's folder; "base64:" text comes back unchanged.
    std::optional<std::string> findPathAtPath(std::string_view path) const;
    // The same, with the default resolved the same way when the setting is absent or empty.
    std::string getPathAtPath(std::string_view path, const std::string& defaultValue) const;
    // A name of the table (any case) or the decimal value of one of its rows.
    std::optional<int> getEnumValue(std::string_view path, const EnumTable& table) const;

    // Section/key forms.
    bool getBool(std::string_view section, std::string_view key, bool defaultValue) const;
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::uint32_t getIntByPath(std::string_view section, std::string_view key, std::uint32_t defaultValue) const;
    std::int64_t getSectionInt(std::string_view section, std::string_view key, std::int64_t defaultValue) const;
    std::string getSectionString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
    std::string getSectionWString(std::string_view section, std::string_view key,
                                  const std::string& defaultValue) const;
    std::optional<std::string> findString(std::string_view section, std::string_view key) const;
    std::optional<std::string> findSectionString(std::string_view section, std::string_view key) const;
    utils::Ticks getDuration(std::string_view section, std::string_view key, utils::Ticks defaultValue) const;

    // A file setting: "base64:" text carried inline, or a file named relative to the INI file's folder.
    utils::ConfiguredFile resolveConfiguredFile(const std::string& text) const;
    std::optional<utils::ConfiguredFile> findConfiguredFile(std::string_view section, std::string_view key) const;

    // The keys and values of one section: the INI file's section hides the policy unit's; without either,
    // the environment's variables of the section.
    Entries getSectionEntries(std::string_view section) const;
    void getSectionEntries(std::string_view section, Entries& out) const;
    // Values of prefix1, prefix2, ... up to the first missing number.
    std::vector<std::string> getIndexedList(std::string_view section, std::string_view prefix) const;

    // Environment overrides.
    std::optional<std::string> findEnvironmentOverride(std::string_view path) const;
    std::optional<int> findEnvironmentInt(std::string_view path) const;
    Entries getEnvironmentSection(std::string_view section) const;

    // Removes a "Section.Key" from the policy unit; true when a key was removed.
    bool removeValue(std::string_view path);
    // Stores a "Section.Key" in the policy unit; false when there is none or it refused the value. The listeners
    // learn of it at the next synchronize.
    bool setValue(std::string_view path, bool value);

    // Registers a listener and tells it the current settings at once.
    void addListener(std::weak_ptr<Listener> listener);
    // Synchronises both units with their stores and tells the listeners when either changed.
    void synchronize();
    // Registers the periodic "SyncConfiguration" task (the role section's SyncConfigurationInterval, 60 s), first
    // due an interval after `time`'s now.
    void setupSyncTask(IPeriodicScheduler* scheduler, ITimeSource& time);

private:
    template <typename T, typename Convert>
    std::optional<T> lookup(std::string_view path, Convert convert, bool rawEnvironment) const;
    bool detectUncommonSettings() const;
    std::filesystem::path computePolicyFilePath(const std::optional<std::filesystem::path>& explicitPath) const;
    void importPolicyFile();

    Role m_role;
    IReporting& m_reporting;
    const IEnvironmentalVariables* m_environment;
    const ApplicationFileLocations* m_locations;
    std::unique_ptr<IniFileConfigurationUnit> m_mainUnit;
    std::unique_ptr<ConfigurationUnit> m_policyUnit;
    bool m_hasUncommonSettings = false;
    std::filesystem::path m_policyFilePath;
    std::mutex m_listenerMutex;
    std::vector<std::weak_ptr<Listener>> m_listeners;
};

// Resolves a configuration file path: the explicit one (made absolute) or the default, normalised, and
// canonical when it exists.
std::filesystem::path resolveConfigurationFilePath(const std::optional<std::filesystem::path>& explicitPath,
                                                   const std::filesystem::path& defaultPath);

}  // namespace utils
