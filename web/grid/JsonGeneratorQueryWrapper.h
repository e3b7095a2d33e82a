#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGenerator.h"
#include "web/grid/QueryBuilder.h"
#include "web/grid/SessionKey.h"

namespace json_generator
{

// The one grid query engine of the server, shared by every handler with the grid capability: the
// generator and the names of the queries that are scoped by a computer group.
class JsonGeneratorQueryWrapper
{
public:
    static constexpr std::string_view kQueriesFileName = "queries.cfg";

    // Reads `queries.cfg` in the queries root (a missing file counts as empty). virtualUsers may be null.
    // Throws JsonGeneratorError when the file is no valid definitions file.
    JsonGeneratorQueryWrapper(IReporting& reporting, groups::IGroupsManager& groupsManager,
                              const utils::ConfigurationManager& configuration,
                              const dbc::ISqlStatementsHandler& statements,
                              const web::VirtualUsersManager* virtualUsers, web::SessionDataCache& sessionCache,
                              utils::ITimeSource& time, const std::filesystem::path& queriesRoot);

    JsonGenerator& generator() noexcept { return m_generator; }

    // The queries whose text names the list's group ("#GROUP.ID" or "SUBGROUPS.JOIN"), in file order.
    const std::vector<std::string>& groupDependentQueries() const noexcept { return m_groupDependentQueries; }
    // Exact, case-sensitive.
    bool isGroupDependent(const std::string& name) const;

    // Hands the keys of a bulk action's selection to the callback once, in list order, and answers their
    // number; without a call when nothing is selected (0). Nothing when the query's session holds
    // multi-column rows, which are no keys.
    std::optional<std::int64_t> forEachSelectedKey(const std::string& name, dbc::Connection& connection,
                                                   const JGInputFilters& inputs, const UserUuid& user,
                                                   const web::SessionKey& sessionKey,
                                                   const std::function<void(std::vector<std::int64_t>&)>& callback);

    // The group-dependent names of a definitions text; a malformed text is logged and gives the names
    // read before the fault.
    static std::vector<std::string> readGroupDependentQueries(IReporting& reporting, std::string_view queriesText);

private:
    JsonGeneratorQueryWrapper(IReporting& reporting, groups::IGroupsManager& groupsManager,
                              const utils::ConfigurationManager& configuration,
                              const dbc::ISqlStatementsHandler& statements,
                              const web::VirtualUsersManager* virtualUsers, web::SessionDataCache& sessionCache,
                              utils::ITimeSource& time, const std::string& queriesText);

    IReporting& m_reporting;
    JsonGenerator m_generator;
    std::vector<std::string> m_groupDependentQueries;
};

}  // namespace json_generator
