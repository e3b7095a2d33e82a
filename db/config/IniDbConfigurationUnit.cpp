#include "db/config/IniDbConfigurationUnit.h"

#include <map>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/statements/RetrySqlCall.h"

namespace dbc
{

namespace
{

std::string validUtf8OrEmpty(const std::string& text)
{
    return utils::isValidUtf8(text) ? text : std::string();
}

// Dotted paths of the nodes without children that carry a value, depth first in the tree's order.
void collectLeaves(const utils::ConfigurationUnit::PropertyTree& node, const std::string& prefix,
                   std::vector<std::pair<std::string, std::string>>& out)
{
    for (const auto& [key, child] : node)
    {
        const std::string path = prefix.empty() ? key : prefix + '.' + key;
        if (child.empty())
        {
            if (!child.data().empty())
                out.emplace_back(path, child.data());
        }
        else
        {
            collectLeaves(child, path, out);
        }
    }
}

}  // namespace

IniDbConfigurationUnit::IniDbConfigurationUnit(IReporting& reporting, dbc::IConnectionManager* connectionManager,
                                               const ISqlStatementsHandler* statementsHandler,
                                               dbc::PolicyConfigDataAccess::Options options)
    : utils::ConfigurationUnit(reporting, Kind::Policy),
      m_connectionManager(connectionManager),
      m_statementsHandler(statementsHandler),
      m_options(std::move(options))
{
}

IniDbConfigurationUnit::~IniDbConfigurationUnit()
{
    try
    {
        synchronize();
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "Failed to save the policy settings to the database");
    }
}

std::optional<bool>
IniDbConfigurationUnit::withDataAccess(const std::function<bool(dbc::PolicyConfigDataAccess&)>& operation) const
{
    try
    {
        dbc::PolicyConfigDataAccess access(*m_connectionManager, *m_statementsHandler, reporting(), m_options);
        return operation(access);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return std::nullopt;
    }
}

std::optional<std::string> IniDbConfigurationUnit::localTempDirectory() const
{
    std::string path;
    const auto found =
        withDataAccess([&](dbc::PolicyConfigDataAccess& access) { return access.getLocalDbTempDirPath(path); });
    if (!found.value_or(false))
        return std::nullopt;
    return path;
}

void IniDbConfigurationUnit::reportConfigPath() const
{
    // The directory is asked for even when nothing is logged, as the caller may rely on the connection
    // having been opened here.
    const auto directory = localTempDirectory();
    reporting().debug("{} ini path: '{}'", kindName(kind()), directory.value_or("nonlocal database"));
}

std::filesystem::path IniDbConfigurationUnit::getConfigFilePath() const
{
    return localTempDirectory().value_or(std::string());
}

bool IniDbConfigurationUnit::synchronize()
{
    std::lock_guard sync(m_syncMutex);
    if (kind() == Kind::Main)
        return load();

    auto loaded = loadConfigImpl();
    if (!loaded)
        return false;

    PendingKeys taken;
    std::optional<PropertyTree> toSave;
    {
        std::unique_lock lock(m_treeLock);
        taken = takePendingKeysLocked();
        if (!taken.empty())
        {
            applyPendingKeys(*loaded, m_tree, taken);
            toSave = *loaded;
        }
        m_tree = std::move(*loaded);
    }
    if (toSave && !(toSave->empty() ? removeRows(taken) : saveConfigImpl(*toSave)))
    {
        std::unique_lock lock(m_treeLock);
        restorePendingKeysLocked(taken);
        return false;
    }
    return true;
}

bool IniDbConfigurationUnit::removeRows(const PendingKeys& keys)
{
    // An empty tree is never written (so an empty import cannot wipe the rows); when the program's own
    // removals emptied it, only the rows of those keys go.
    for (const auto& key : keys)
    {
        if (!withDataAccess([&](dbc::PolicyConfigDataAccess& access) { return access.removePolicyConfigValue(key); }))
            return false;
    }
    return true;
}

boost::optional<utils::ConfigurationUnit::PropertyTree> IniDbConfigurationUnit::loadConfigImpl()
{
    std::map<std::string, std::string> rows;
    if (!withDataAccess([&](dbc::PolicyConfigDataAccess& access) { return access.getPolicyConfig(rows); }))
        return boost::none;

    PropertyTree tree;
    for (const auto& [key, value] : rows)
    {
        const std::string path = validUtf8OrEmpty(key);
        // A row without a usable name cannot be placed in the tree.
        if (path.empty())
            continue;
        tree.put(path, validUtf8OrEmpty(value));
    }
    return tree;
}

bool IniDbConfigurationUnit::saveConfigImpl(const PropertyTree& tree)
{
    if (tree.empty())
        return true;

    std::map<std::string, std::string> stored;
    if (!withDataAccess([&](dbc::PolicyConfigDataAccess& access) { return access.getPolicyConfig(stored); }))
        return false;

    for (const auto& entry : stored)
    {
        const std::string& key = entry.first;
        if (utils::isValidUtf8(key) && !key.empty() && tree.get_child_optional(key))
            continue;
        if (!withDataAccess([&](dbc::PolicyConfigDataAccess& access) { return access.removePolicyConfigValue(key); }))
            return false;
    }

    std::vector<std::pair<std::string, std::string>> leaves;
    collectLeaves(tree, {}, leaves);
    for (const auto& [key, value] : leaves)
    {
        // Keys are written as they are: recording them with stand-in characters would store a second row
        // under a different name at every save.
        if (!withDataAccess([&, &key = key, &value = value](dbc::PolicyConfigDataAccess& access) {
                return access.setPolicyConfigValue(key, value);
            }))
            return false;
    }
    return true;
}

}  // namespace dbc
