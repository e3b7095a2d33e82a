#include "web/grid/JsonGeneratorQueryWrapper.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <variant>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace json_generator::query_wrapper_detail
{

// A missing file reads as an empty text.
std::string readQueriesFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace json_generator::query_wrapper_detail

namespace json_generator
{

JsonGeneratorQueryWrapper::JsonGeneratorQueryWrapper(IReporting& reporting, groups::IGroupsManager& groupsManager,
                                                     const utils::ConfigurationManager& configuration,
                                                     const dbc::ISqlStatementsHandler& statements,
                                                     const web::VirtualUsersManager* virtualUsers,
                                                     web::SessionDataCache& sessionCache, utils::ITimeSource& time,
                                                     const std::filesystem::path& queriesRoot)
    : JsonGeneratorQueryWrapper(reporting, groupsManager, configuration, statements, virtualUsers, sessionCache, time,
                                query_wrapper_detail::readQueriesFile(queriesRoot / kQueriesFileName))
{
}

JsonGeneratorQueryWrapper::JsonGeneratorQueryWrapper(IReporting& reporting, groups::IGroupsManager& groupsManager,
                                                     const utils::ConfigurationManager& configuration,
                                                     const dbc::ISqlStatementsHandler& statements,
                                                     const web::VirtualUsersManager* virtualUsers,
                                                     web::SessionDataCache& sessionCache, utils::ITimeSource& time,
                                                     const std::string& queriesText)
    : m_reporting(reporting),
      m_generator(reporting, groupsManager, configuration, statements, virtualUsers, sessionCache, time, queriesText),
      m_groupDependentQueries(readGroupDependentQueries(reporting, queriesText))
{
}

std::vector<std::string> JsonGeneratorQueryWrapper::readGroupDependentQueries(IReporting& reporting,
                                                                              std::string_view queriesText)
{
    std::vector<std::string> names;
    try
    {
        utils::JsonValuePtr root;
        utils::JsonValue::parseTextInto(root, queriesText, true);
        const utils::JsonValuePtr items = utils::JsonObject::get(root, "queryItems");
        for (const utils::JsonValuePtr& item : items->asArray().elements())
        {
            const utils::JsonValuePtr name = utils::JsonObject::get(item, "name");
            const std::string text = utils::JsonValue::writeShared(item);
            if (text.find("#GROUP.ID") != std::string::npos || text.find("SUBGROUPS.JOIN") != std::string::npos)
            {
                if (!name->isString())
                    throw utils::JsonParserError(name->line(), "The query's name must be a string");
                names.push_back(name->text());
            }
        }
    }
    catch (const utils::JsonParserError& e)
    {
        reporting.error("{}", e.describe("JsonGenerator::getGroupDependentQueries", {}));
    }
    return names;
}

bool JsonGeneratorQueryWrapper::isGroupDependent(const std::string& name) const
{
    return std::find(m_groupDependentQueries.begin(), m_groupDependentQueries.end(), name) !=
           m_groupDependentQueries.end();
}

std::optional<std::int64_t> JsonGeneratorQueryWrapper::forEachSelectedKey(
    const std::string& name, dbc::Connection& connection, const JGInputFilters& inputs, const UserUuid& user,
    const web::SessionKey& sessionKey, const std::function<void(std::vector<std::int64_t>&)>& callback)
{
    const JsonGenerator::SessionDataPtr session =
        m_generator.getSelectionSession(name, connection, inputs, user, sessionKey);
    const auto* held = std::get_if<SessionData::Keys>(&session->rows);
    if (held == nullptr)
        return std::nullopt;
    const auto count = static_cast<std::int64_t>(held->size());
    if (count == 0)
        return count;
    // The session may be the cached one other requests page through: the callback gets its own keys.
    std::vector<std::int64_t> keys = *held;
    callback(keys);
    return count;
}

}  // namespace json_generator
