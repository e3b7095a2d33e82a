// The patterns that scope a list to the chosen computer group and to the groups the user may see. The
// group sets go into temporary tables that the statements join; the scripts that fill them run as
// prequeries before the statements.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "db/access/GroupRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilderState.h"

namespace json_generator
{
namespace query_builder_access_detail
{

constexpr const char* kSubgroupsTable = "subgroups_temp";
constexpr const char* kAccessibleTable = "accessible_machines_temp";
constexpr std::size_t kRowsPerInsert = 1000;

// The objects whose read right shows every object, whatever group it belongs to.
constexpr boost::uuids::uuid kViewableObjectKinds[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x04, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x22, 0, 0, 0, 0, 0, 0x20}},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x22, 0, 0, 0, 0, 0, 0x24}},
};

// SQL Server skips a repeated id where MySQL would refuse the insert.
std::string accessibleTableDefinition(dbc::EDbmsType dialect)
{
    return fmt::format("groupId INT PRIMARY KEY{}",
                       dialect == dbc::EDbmsType_MicrosoftSQL ? " WITH (IGNORE_DUP_KEY = ON)" : "");
}

bool byIdentity(const groups::INodePtr& a, const groups::INodePtr& b)
{
    return std::less<const groups::INode*>()(a.get(), b.get());
}

}  // namespace query_builder_access_detail

std::pair<std::string, std::string>
QueryBuilder::State::tempTableScript(const std::string& name, const std::string& columnDefinition,
                                     const std::vector<groups::INodePtr>& nodes) const
{
    const std::string tableName = tempTableName(name);
    std::string script = catalogue
                             .formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                              dbc::SqlFragment(tableName), dbc::SqlFragment(columnDefinition))
                             .text;
    script += ';';
    // The table lives as long as the thread's connection, which serves one user after another: rows an
    // earlier script left would widen this user's access. Emptied without TRUNCATE on MySQL, which would
    // commit a transaction the statements may run in.
    script += catalogue.formatStatement(dbc::sqlStatement<"EMPTY_TEMPORARY_TABLE">(), dbc::SqlFragment(tableName)).text;
    script += ';';

    // The primary key refuses a repeated id on MySQL.
    std::vector<int> ids;
    std::set<int> seen;
    for (const groups::INodePtr& node : nodes)
        if (node && seen.insert(node->getId()).second)
            ids.push_back(node->getId());

    const std::string insert = catalogue.formatInsertValues(dbc::SqlFragment(tableName)).text;
    for (std::size_t chunk = 0; chunk < ids.size(); chunk += query_builder_access_detail::kRowsPerInsert)
    {
        std::string rows;
        const std::size_t end = std::min(ids.size(), chunk + query_builder_access_detail::kRowsPerInsert);
        for (std::size_t i = chunk; i < end; ++i)
        {
            if (i != chunk)
                rows += ',';
            rows += fmt::format("({})", ids[i]);
        }
        script += fmt::format(fmt::runtime(insert), rows);
        script += ';';
    }
    return {std::move(script), tableName};
}

std::string QueryBuilder::State::addTempTableScript(const std::string& name, const std::string& columnDefinition,
                                                    const std::vector<groups::INodePtr>& nodes)
{
    auto [script, tableName] = tempTableScript(name, columnDefinition, nodes);
    result.prequeries.insert(std::move(script));
    return tableName;
}

bool QueryBuilder::State::allGroupsAccessible() const
{
    const groups::INodePtr root = groupsManager.getRoot();
    // Without a tree nothing shows that the user sees all of it.
    if (!root)
        return false;
    std::vector<groups::INodePtr> all = groups::collectSubtree(root, !groupsOnly);
    std::sort(all.begin(), all.end(), query_builder_access_detail::byIdentity);
    return all.size() == accessibleGroups.size() &&
           std::equal(all.begin(), all.end(), accessibleGroups.begin(),
                      [](const groups::INodePtr& a, const groups::INodePtr& b) { return a.get() == b.get(); });
}

std::string QueryBuilder::State::subgroupsJoin(const std::string& argument)
{
    if (!groupFilter)
        throw JsonGeneratorError(
            "Pattern SUBGROUPS.JOIN is referenced in queries.cfg but GroupFilter hasn't been passed to JsonGenerator");
    // The whole tree needs no restriction.
    if (groupFilter->getKey().uuid == da::rootGroupUuid)
        return {};
    const std::string table = addTempTableScript(query_builder_access_detail::kSubgroupsTable,
                                                 "groupId INT PRIMARY KEY", groups::collectSubtree(groupFilter, true));
    return fmt::format("INNER JOIN {0} ON {0}.groupId = {1} ", table, argument);
}

std::string QueryBuilder::State::accessibleGroupsJoin(const std::string& argument)
{
    if (allGroupsAccessible())
        return {};
    const std::string table =
        addTempTableScript(query_builder_access_detail::kAccessibleTable,
                           query_builder_access_detail::accessibleTableDefinition(dialect), accessibleGroups);
    return fmt::format("INNER JOIN {0} ON {0}.groupId = {1} ", table, argument);
}

std::string QueryBuilder::State::viewableObjects(const std::string& argument)
{
    std::vector<std::string> columnsOfObject;
    boost::algorithm::split(columnsOfObject, argument, [](char c) { return c == ','; });
    if (columnsOfObject.size() != 2)
        throw JsonGeneratorError("Invalid paramerters provided in VievableObjects!");
    if (allGroupsAccessible())
        return "1 = 1";

    std::string widening;
    if (objectReference && objectReference->accessType == taliso::AccessType::Read &&
        std::find(std::begin(query_builder_access_detail::kViewableObjectKinds),
                  std::end(query_builder_access_detail::kViewableObjectKinds),
                  objectReference->id) != std::end(query_builder_access_detail::kViewableObjectKinds))
    {
        const std::string function =
            catalogue.formatStatement(dbc::sqlStatement<"FUNCTION_CALL">(), dbc::SqlFragment("fnUuidToPrettyString"))
                .text;
        widening =
            fmt::format(" OR ({}({}) = '{}')", function, columnsOfObject[0], "00000000-0000-0000-0000-000000000000");
    }
    const std::string table =
        addTempTableScript(query_builder_access_detail::kAccessibleTable,
                           query_builder_access_detail::accessibleTableDefinition(dialect), accessibleGroups);
    return fmt::format("(({} IN (SELECT groupId FROM {})){})", columnsOfObject[1], table, widening);
}

std::string QueryBuilder::State::notRemovedGroupsJoin(const std::string& argument)
{
    if (removedGroupsMask == 0)
        return {};
    removedFilterUsed = true;
    // The computer's row in clients carries the removed flag; its key is the computer's node id.
    return fmt::format("INNER JOIN clients AS clients_removed ON clients_removed.client_id = {}", argument);
}

}  // namespace json_generator
