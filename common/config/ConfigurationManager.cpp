#include "common/config/ConfigurationManager.h"

#include <array>
#include <cctype>
#include <locale>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <fmt/format.h>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/EnvironmentalVariables.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/system/AppDataDirectory.h"
#include "common/system/PathResolution.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "platform/Registry.h"

namespace utils
{

namespace
{

// Formatted extraction in the classic locale: leading blanks skipped, nothing but blanks after the value.
template <typename T>
std::optional<T> extract(const std::string& text, bool boolAlpha = false)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (boolAlpha)
        in >> std::boolalpha;
    T value{};
    in >> value;
    if (in.fail())
        return std::nullopt;
    in >> std::ws;
    if (!in.eof())
        return std::nullopt;
    return value;
}

std::optional<bool> toBool(const std::string& text)
{
    if (auto number = extract<bool>(text))
        return number;
    return extract<bool>(text, true);
}

std::string joinPath(std::string_view section, std::string_view key)
{
    return fmt::format("{}.{}", section, key);
}

constexpr std::array<const char*, 10> UncommonSections = {
    "StatementsReporting", "ScriptInterpreters",        "Repunet",    "MimeTypes",        "MockUsers",
    "DownloadModule",      "RemoteClientConfiguration", "SearchTask", "RuleMatchingTask", "StatementsStatistics"};

constexpr std::array<const char*, 51> UncommonKeys = {"Common.DumpTelemetry",
                                                      "Common.DebugTelemetry",
                                                      "Common.TelemetryCallbackTimeSec",
                                                      "Common.TelemetrySendingClientsThreshold",
                                                      "Common.TelemetryTellumoIndex",
                                                      "Common.StatementsRoot",
                                                      "Common.HipsFilesDirectoryPath",
                                                      "Agent.DumpRawPackets",
                                                      "Agent.ModuleInfoCacheSize",
                                                      "Agent.ForwardErrorsToServer",
                                                      "Agent.ETW",
                                                      "Server.TelemetryCallbackFrontendTimeSec",
                                                      "Server.useUnsecureConnection",
                                                      "Server.PerfMonProcesses",
                                                      "Server.IsBackingUpUsed",
                                                      "Server.SaveCorruptedPackages",
                                                      "Server.AdSynchEnabled",
                                                      "Server.AdSynchFrequency",
                                                      "Server.AdInfoUpdateFrequency",
                                                      "Server.SQLServerTriesWaitTime",
                                                      "Server.MaximumBundlesProcessedOnce",
                                                      "Server.MaxDurationBetweenDeletingOldBackupsInHours",
                                                      "Server.MaxDurationOfKeepingBackupsInHours",
                                                      "Server.ScopedSessions",
                                                      "Server.ReceivedEventsTresholdPercentage",
                                                      "Server.InternalRuleEditionEnabled",
                                                      "Server.SqlReaderPerformanceLogs",
                                                      "Server.discFreeSpaceRequiredPercentage",
                                                      "Server.unprocessedBundlesMaxSize",
                                                      "Server.JGSessionExpirationTime",
                                                      "Server.RemediationTimeout",
                                                      "Server.ShellAutoLogoutTime",
                                                      "Server.TalisoGroups",
                                                      "Server.TalisoLogs",
                                                      "Server.TalisoUsers",
                                                      "Server.TemporaryBulksDirectory",
                                                      "Server.CheckForDuplicateAlarms",
                                                      "Database.DBPurgeOff",
                                                      "MySql.DBPurgeOff",
                                                      "MySql.UploadThreshold",
                                                      "MySql.UploadInterval",
                                                      "TalisoServer.UpdateInterval",
                                                      "ServerMultiplier.Instances",
                                                      "ServerMultiplier_0.ServerAddress",
                                                      "ServerMultiplier_0.ServerDataPort",
                                                      "ServerMultiplier_0.DataMultiplier",
                                                      "Offline.MaxBatches",
                                                      "Offline.MaxFailure",
                                                      "Offline.MaxUploadTimeout",
                                                      "Offline.DebugServerUploadsDelay",
                                                      "Offline.MaxOfflineStorageSize"};

}  // namespace

std::filesystem::path resolveConfigurationFilePath(const std::optional<std::filesystem::path>& explicitPath,
                                                   const std::filesystem::path& defaultPath)
{
    std::filesystem::path path = defaultPath;
    if (explicitPath)
    {
        path = *explicitPath;
        if (!path.has_root_directory())
        {
            std::error_code ec;
            path = std::filesystem::current_path(ec) / path;
        }
    }
    path = path.lexically_normal();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec))
    {
        auto canonical = std::filesystem::canonical(path, ec);
        if (!ec)
            path = canonical;
    }
    return path;
}

const char* ConfigurationManager::roleSection(Role role) noexcept
{
    switch (role)
    {
    case Role::Agent:
        return "Agent";
    case Role::Server:
        return "Server";
    default:
        return "Common";
    }
}

std::string ConfigurationManager::policyFileName(Role role)
{
    const char* base = role == Role::Agent ? "vqconnector" : role == Role::Server ? "vqserver" : "Korvan/Sentivar";
    return fmt::format("{}{}", base, ".policy.ini");
}

ConfigurationManager::ConfigurationManager(IReporting& reporting, std::optional<std::filesystem::path> iniPath,
                                           Role role)
    : ConfigurationManager(reporting, std::move(iniPath), role, nullptr)
{
}

ConfigurationManager::ConfigurationManager(IReporting& reporting, std::optional<std::filesystem::path> iniPath,
                                           Role role, std::unique_ptr<ConfigurationUnit> policyUnit,
                                           std::optional<std::filesystem::path> policyPath,
                                           const IEnvironmentalVariables* environment,
                                           const ApplicationFileLocations* locations)
    : m_role(role),
      m_reporting(reporting),
      m_environment(environment ? environment : &EnvironmentalVariables::instance()),
      m_locations(locations ? locations : &getApplicationFileLocations()),
      m_mainUnit(std::make_unique<IniFileConfigurationUnit>(
          reporting, resolveConfigurationFilePath(iniPath, m_locations->configFilePath()),
          ConfigurationUnit::Kind::Main)),
      m_policyUnit(std::move(policyUnit))
{
    m_hasUncommonSettings = detectUncommonSettings();
    m_policyFilePath = computePolicyFilePath(policyPath);
    if (m_policyUnit)
        importPolicyFile();
}

ConfigurationManager::~ConfigurationManager() = default;

std::filesystem::path
ConfigurationManager::computePolicyFilePath(const std::optional<std::filesystem::path>& explicitPath) const
{
    return resolveConfigurationFilePath(explicitPath, appDataDirectory(true) / policyFileName(m_role));
}

std::filesystem::path ConfigurationManager::appDataDirectory(bool expandVariables) const
{
    std::optional<std::string> configured = m_mainUnit->findValue(joinPath(roleSection(m_role), "AppDataDir"));
    if (configured && expandVariables)
        configured = utils::expandEnvironmentPath(*configured, *m_environment);
    // The registry beside the locations' data folder, so that tests with their own folders stay in them.
    const platform::Registry registry(std::filesystem::path(m_locations->allUsersProfileDirectory()) / "registry.dat");
    return utils::resolveAppDataDir(configured, static_cast<int>(m_role), *m_locations, &registry);
}

std::optional<std::string> ConfigurationManager::findPathAtPath(std::string_view path) const
{
    auto text = findValue(path);
    if (!text || text->empty())
        return text;
    if (text->rfind("base64:", 0) == 0)
        return text;
    utils::resolvePathAgainst(*text, m_mainUnit->getConfigFilePath().parent_path().string());
    return text;
}

std::string ConfigurationManager::getPathAtPath(std::string_view path, const std::string& defaultValue) const
{
    auto found = findPathAtPath(path);
    if (found && !found->empty())
        return *found;
    std::string resolved = defaultValue;
    utils::resolvePathAgainst(resolved, m_mainUnit->getConfigFilePath().parent_path().string());
    return resolved;
}

void ConfigurationManager::importPolicyFile()
{
    std::error_code ec;
    if (!std::filesystem::exists(m_policyFilePath, ec) || ec)
        return;

    // The file is only deleted once its whole content is in the policy store; a file that cannot be read or
    // saved stays where it is and the policy configuration stays as it was, so nothing is lost.
    IniFileConfigurationUnit file(m_reporting, m_policyFilePath, ConfigurationUnit::Kind::Policy);
    if (!file.load())
    {
        m_reporting.error("Policy file was not imported and is kept. File: {}", m_policyFilePath.string());
        return;
    }
    if (!m_policyUnit->importTree(file.copyTree()))
    {
        m_reporting.error("Failed to save the imported policy file; it is kept. File: {}", m_policyFilePath.string());
        return;
    }
    std::filesystem::remove(m_policyFilePath, ec);
}

template <typename T, typename Convert>
std::optional<T> ConfigurationManager::lookup(std::string_view path, Convert convert, bool rawEnvironment) const
{
    if (m_policyUnit)
        if (auto text = m_policyUnit->findValue(path))
            if (auto value = convert(*text))
                return value;

    std::string variable = m_environment->getVariable(makeEnvironmentName(path));
    if (!variable.empty())
    {
        if (!rawEnvironment && !utils::isValidUtf8(variable))
            variable.clear();
        if (auto value = convert(variable))
            return value;
    }

    if (auto text = m_mainUnit->findValue(path))
        return convert(*text);
    return std::nullopt;
}

bool ConfigurationManager::getBoolAtPath(std::string_view path, bool defaultValue) const
{
    return lookup<bool>(path, toBool, false).value_or(defaultValue);
}

int ConfigurationManager::getIntAtPath(std::string_view path, int defaultValue) const
{
    return lookup<int>(
               path, [](const std::string& t) { return extract<int>(t); }, false)
        .value_or(defaultValue);
}

std::uint32_t ConfigurationManager::getUIntAtPath(std::string_view path, std::uint32_t defaultValue) const
{
    return lookup<std::uint32_t>(
               path, [](const std::string& t) { return extract<std::uint32_t>(t); }, false)
        .value_or(defaultValue);
}

std::uint16_t ConfigurationManager::getUShortAtPath(std::string_view path, std::uint16_t defaultValue) const
{
    return lookup<std::uint16_t>(
               path, [](const std::string& t) { return extract<std::uint16_t>(t); }, false)
        .value_or(defaultValue);
}

std::int64_t ConfigurationManager::getInt64AtPath(std::string_view path, std::int64_t defaultValue) const
{
    return lookup<std::int64_t>(
               path, [](const std::string& t) { return extract<std::int64_t>(t); }, false)
        .value_or(defaultValue);
}

double ConfigurationManager::getDouble(std::string_view path, double defaultValue) const
{
    return lookup<double>(
               path, [](const std::string& t) { return extract<double>(t); }, false)
        .value_or(defaultValue);
}

std::string ConfigurationManager::getWStringAtPath(std::string_view path, const std::string& defaultValue) const
{
    return findValue(path).value_or(defaultValue);
}

std::string ConfigurationManager::getStringAtPath(std::string_view path, const std::string& defaultValue) const
{
    return findStringAtPath(path).value_or(defaultValue);
}

std::optional<std::string> ConfigurationManager::findStringAtPath(std::string_view path) const
{
    return lookup<std::string>(
        path, [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); }, true);
}

std::optional<std::string> ConfigurationManager::findValue(std::string_view path) const
{
    return lookup<std::string>(
        path, [](const std::string& t) { return std::optional<std::string>(t); }, false);
}

utils::Ticks ConfigurationManager::getDurationAtPath(std::string_view path, utils::Ticks defaultValue) const
{
    return utils::durationOrDefault(findStringAtPath(path), defaultValue);
}

std::optional<int> ConfigurationManager::getEnumValue(std::string_view path, const EnumTable& table) const
{
    const auto text = findValue(path);
    if (!text)
        return std::nullopt;
    for (const auto& [name, value] : table)
        if (utils::equalsIgnoringAsciiCase(*text, name))
            return value;
    // A number is accepted when it is the value of some row; trailing text after it is ignored.
    std::istringstream in(*text);
    in.imbue(std::locale::classic());
    int number = 0;
    if (!(in >> number))
        return std::nullopt;
    for (const auto& row : table)
        if (row.second == number)
            return number;
    return std::nullopt;
}

bool ConfigurationManager::getBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return getBoolAtPath(joinPath(section, key), defaultValue);
}

int ConfigurationManager::getInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return getIntAtPath(joinPath(section, key), defaultValue);
}

std::uint32_t ConfigurationManager::getIntByPath(std::string_view section, std::string_view key,
                                                 std::uint32_t defaultValue) const
{
    return getUIntAtPath(joinPath(section, key), defaultValue);
}

std::int64_t ConfigurationManager::getSectionInt(std::string_view section, std::string_view key,
                                                 std::int64_t defaultValue) const
{
    return getInt64AtPath(joinPath(section, key), defaultValue);
}

std::string ConfigurationManager::getSectionString(std::string_view section, std::string_view key,
                                                   const std::string& defaultValue) const
{
    return getStringAtPath(joinPath(section, key), defaultValue);
}

std::string ConfigurationManager::getSectionWString(std::string_view section, std::string_view key,
                                                    const std::string& defaultValue) const
{
    return getWStringAtPath(joinPath(section, key), defaultValue);
}

std::optional<std::string> ConfigurationManager::findString(std::string_view section, std::string_view key) const
{
    return findStringAtPath(joinPath(section, key));
}

std::optional<std::string> ConfigurationManager::findSectionString(std::string_view section, std::string_view key) const
{
    return findStringAtPath(joinPath(section, key));
}

utils::Ticks ConfigurationManager::getDuration(std::string_view section, std::string_view key,
                                               utils::Ticks defaultValue) const
{
    return getDurationAtPath(joinPath(section, key), defaultValue);
}

ConfigurationManager::Entries ConfigurationManager::getSectionEntries(std::string_view section) const
{
    Entries entries;
    getSectionEntries(section, entries);
    return entries;
}

void ConfigurationManager::getSectionEntries(std::string_view section, Entries& out) const
{
    auto subtree = m_mainUnit->findSubtree(section);
    if (!subtree && m_policyUnit)
        subtree = m_policyUnit->findSubtree(section);
    if (subtree)
    {
        for (const auto& [key, node] : *subtree)
            out.emplace_back(key, node.data());
        return;
    }
    auto environment = getEnvironmentSection(section);
    out.insert(out.end(), environment.begin(), environment.end());
}

std::vector<std::string> ConfigurationManager::getIndexedList(std::string_view section, std::string_view prefix) const
{
    std::vector<std::string> values;
    for (unsigned number = 1;; ++number)
    {
        auto value = findSectionString(section, fmt::format("{}{}", prefix, number));
        if (!value)
            break;
        values.push_back(std::move(*value));
    }
    return values;
}

std::optional<std::string> ConfigurationManager::findEnvironmentOverride(std::string_view path) const
{
    std::string variable = m_environment->getVariable(makeEnvironmentName(path));
    if (variable.empty())
        return std::nullopt;
    if (!utils::isValidUtf8(variable))
        variable.clear();
    return variable;
}

std::optional<int> ConfigurationManager::findEnvironmentInt(std::string_view path) const
{
    auto text = findEnvironmentOverride(path);
    if (!text)
        return std::nullopt;
    return extract<int>(*text);
}

ConfigurationManager::Entries ConfigurationManager::getEnvironmentSection(std::string_view section) const
{
    Entries entries;
    for (const auto& remainder : m_environment->listPrefixed(makeEnvironmentName(section)))
    {
        const auto first = remainder.find('=');
        if (first == std::string::npos || remainder.find('=', first + 1) != std::string::npos)
            continue;
        entries.emplace_back(remainder.substr(0, first), remainder.substr(first + 1));
    }
    return entries;
}

bool ConfigurationManager::removeValue(std::string_view path)
{
    if (!m_policyUnit)
        return false;
    const auto firstDot = path.find('.');
    const auto lastDot = path.rfind('.');
    const std::string_view section = path.substr(0, firstDot);
    const std::string_view key = lastDot == std::string_view::npos ? path : path.substr(lastDot + 1);
    return m_policyUnit->removeValue(section, key);
}

bool ConfigurationManager::setValue(std::string_view path, bool value)
{
    return m_policyUnit && m_policyUnit->setValue(path, value);
}

void ConfigurationManager::addListener(std::weak_ptr<Listener> listener)
{
    if (auto alive = listener.lock())
    {
        alive->setConfigurationManager(this);
        try
        {
            alive->onConfigurationChanged();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Configuration listener failed");
        }
    }
    std::lock_guard lock(m_listenerMutex);
    std::erase_if(m_listeners, [](const std::weak_ptr<Listener>& entry) { return entry.expired(); });
    m_listeners.push_back(std::move(listener));
}

void ConfigurationManager::synchronize()
{
    auto synchronizeUnit = [this](ConfigurationUnit& unit) {
        try
        {
            return unit.synchronize();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Failed to synchronize {} configuration",
                                           ConfigurationUnit::kindName(unit.kind()));
            return false;
        }
    };
    bool changed = synchronizeUnit(*m_mainUnit);
    if (m_policyUnit)
        changed = synchronizeUnit(*m_policyUnit) || changed;
    if (!changed)
        return;

    std::lock_guard lock(m_listenerMutex);
    for (const auto& entry : m_listeners)
    {
        auto listener = entry.lock();
        if (!listener)
            continue;
        try
        {
            listener->onConfigurationChanged();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Configuration listener failed");
        }
    }
}

void ConfigurationManager::setupSyncTask(IPeriodicScheduler* scheduler, ITimeSource& time)
{
    const utils::Ticks interval =
        getDuration(roleSection(m_role), "SyncConfigurationInterval", utils::Ticks(600'000'000));
    scheduler->addTask(std::make_unique<PeriodicTask>([this] { synchronize(); }, m_reporting, "SyncConfiguration",
                                                      PeriodicTask::Function(), interval, time.now() + interval, time));
}

bool ConfigurationManager::detectUncommonSettings() const
{
    std::vector<const ConfigurationUnit*> units{m_mainUnit.get()};
    if (m_policyUnit)
        units.push_back(m_policyUnit.get());
    for (const char* section : UncommonSections)
        for (const auto* unit : units)
            if (unit->hasPath(section))
                return true;
    for (const auto* unit : units)
        if (unit->hasSectionContaining("_"))
            return true;
    for (const char* key : UncommonKeys)
        for (const auto* unit : units)
            if (unit->hasPath(key))
                return true;
    return false;
}

utils::ConfiguredFile ConfigurationManager::resolveConfiguredFile(const std::string& text) const
{
    return utils::ConfiguredFile::fromSettingText(
        utils::toWide(text), utils::toWide(m_mainUnit->getConfigFilePath().parent_path().string()));
}

std::optional<utils::ConfiguredFile> ConfigurationManager::findConfiguredFile(std::string_view section,
                                                                              std::string_view key) const
{
    auto text = findValue(joinPath(section, key));
    if (!text)
        return std::nullopt;
    return resolveConfiguredFile(*text);
}

}  // namespace utils
