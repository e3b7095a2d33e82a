#include "tasks/groups/VolatileGroupsManager.h"

#include <stdexcept>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/TextConversion.h"

namespace groups
{

namespace
{

constexpr const char* kSection = "MockGroups";
constexpr const char* kChildSectionPrefix = "Group-";

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitFields(const std::string& value)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true)
    {
        const auto comma = value.find(',', start);
        fields.push_back(trimmed(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// The standard library's rules, with the messages the server has always given for them.
int parseNumber(const std::string& text)
{
    try
    {
        return std::stoi(text);
    }
    catch (const std::invalid_argument&)
    {
        throw std::runtime_error("invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::runtime_error("stoi argument out of range");
    }
}

}  // namespace

VolatileGroupsManager::VolatileGroupsManager(IReporting& reporting, const utils::ConfigurationManager* configuration,
                                             IGroupsCache* cache)
    : GroupsManagerBase(reporting, cache, 1), m_configuration(configuration)
{
    std::lock_guard lock(managerLock());
    readSection(kSection, 0);
    if (!root())
        setRoot(createNode(groups::rootKey(), true, 0, da::NodeUuid(), da::EClientConnectionInfo::NotConnected));
}

VolatileGroupsManager::~VolatileGroupsManager() = default;

std::vector<groups::INodePtr> VolatileGroupsManager::readSection(const std::string& section, int depth)
{
    if (!m_reading.insert(section).second)
        throw std::runtime_error(fmt::format("{}: section {} is listed inside itself", kSection, section));

    std::vector<groups::INodePtr> nodes;
    for (const auto& [entryKey, value] : m_configuration->getSectionEntries(section))
    {
        const std::vector<std::string> fields = splitFields(value);
        const int number = parseNumber(trimmed(entryKey));
        if (fields.size() < 3)
            throw std::runtime_error(
                fmt::format("{}: the entry {} needs a key, a kind and a location type", kSection, number));
        const int kind = parseNumber(fields[1]);
        const int locationType = parseNumber(fields[2]);

        const utils::MachineKeyParts parts = da::NodeInfo::parse(utils::toWideReplacing(fields[0]), u':');
        if (!parts.name || parts.name->empty() || !parts.uuid)
            throw std::runtime_error("Wrong machine name syntax");
        const da::NodeInfo key(parts);
        if (cache().findByKey(key))
            throw std::runtime_error("Group " + key.toUtf8String() + " already exist");

        const bool isGroup = kind != 0;
        groups::INodePtr node =
            createNode(key, isGroup, locationType, da::NodeUuid(), da::EClientConnectionInfo::NotConnected);
        if (isGroup)
        {
            for (const groups::INodePtr& child : readSection(kChildSectionPrefix + std::to_string(number), depth + 1))
                setParent(node, child);
            if (depth == 0)
                setRoot(node);
        }
        nodes.push_back(std::move(node));
    }
    m_reading.erase(section);
    return nodes;
}

std::unique_ptr<VolatileGroupsManager>
makeVolatileGroupsManager(IReporting& reporting, const utils::ConfigurationManager* configuration, IGroupsCache* cache)
{
    return std::make_unique<VolatileGroupsManager>(reporting, configuration, cache);
}

}  // namespace groups
